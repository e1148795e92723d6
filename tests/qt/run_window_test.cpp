// Whole runs in the window: RunWindow with the run sequence, as main() hands
// it over, practice databases on a drive W: in a temporary directory, and a
// scripted user who answers the real boxes.
#include "ui/qt/window_front_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "app/run.h"
#include "os/drives.h"
#include "os/text_file.h"
#include "tests/demo_tariff.h"
#include "tests/qt/scripted_user.h"
#include "tests/test_support.h"
#include "ui/qt/log_view.h"
#include "ui/qt/main_form.h"
#include "ui/qt/window_ui.h"

namespace tu::window {
namespace {

using test::ScriptedUser;
using test::SeenBox;

// The settings of these runs live in a folder of their own, never in the
// user's.
class OwnSettings : public ::testing::Environment {
 public:
  void SetUp() override { setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1); }

 private:
  tu::test::TempDir dir_;
};
const auto* const kOwnSettings = ::testing::AddGlobalTestEnvironment(new OwnSettings);

// ---- The user of the next RunWindow, created with its QApplication --------

ScriptedUser::Decide nextUser;

struct AtQuit {
  std::vector<SeenBox> boxes;
  QString log;
  bool started = false;
  int refusedCloses = 0;
  QString progress;  // the progress bar's text
};
AtQuit atQuit;

MainForm* TheForm() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* form = qobject_cast<MainForm*>(widget)) return form;
  return nullptr;
}

void CreateNextUser() {
  if (!nextUser) return;
  auto* user = new ScriptedUser(nextUser);
  user->setParent(QCoreApplication::instance());
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [user] {
    atQuit.boxes = user->seen();
    if (MainForm* form = TheForm()) {
      atQuit.log = form->logText();
      atQuit.started = form->started();
      atQuit.refusedCloses = form->refusedCloses();
      atQuit.progress = form->progressBar()->text();
    }
  });
}
Q_COREAPP_STARTUP_FUNCTION(CreateNextUser)

int RunWith(bool yes, ScriptedUser::Decide decide, const std::function<int(UserInterface&)>& run) {
  nextUser = std::move(decide);
  atQuit = AtQuit();
  char name[] = "tarifupdate";
  char* argv[] = {name, nullptr};
  int argc = 1;
  return RunWindow(argc, argv, yes, run);
}

// The window with the run sequence over the drives of the environment, as
// main() starts it.
int RunProgramWindow(bool yes, ScriptedUser::Decide decide) {
  return RunWith(yes, std::move(decide), [](UserInterface& ui) {
    Drives drives = Drives::FromEnvironment();
    return RunSequence(ui, drives);
  });
}

// ---- The practice -------------------------------------------------------

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  return std::localtime(&now)->tm_year + 1900;
}

// How many lines the reader finds in `text`.
int64_t LinesOf(const std::string& text) {
  tu::TextFile file = tu::TextFile::FromBytes(text, "tarif.txt");
  while (!file.atEnd()) file.readLine();
  return file.lineNumber();
}

std::string ValidTariffFile() { return tu::test::DemoTariffFile(CurrentYear()); }

// The demo file with a validity period that starts on a day that does not
// exist.
std::string BrokenTariffFile() {
  std::string text = tu::test::DemoTariffFile(2020);
  text.replace(text.find("DATUM\t1.1."), 10, "DATUM\t31.2.");
  return text;
}

// Drive W: with the first practice database and a tariff file in its
// Updates directory; the process works in the drive's root, where no
// tariff file lies.
class Practice {
 public:
  explicit Practice(const std::string& tariffFile) {
    tu::test::CreatePracticeDatabase(database(), tu::test::ReadFile(TARIFUPDATE_DEMO_DATA));
    tu::test::WriteFile(drive_ / ("Quintaro/Updates/" + fileName()), tariffFile);
    setenv("TARIFUPDATE_DRIVE_W", drive_.path().c_str(), 1);
    setenv("COMPUTERNAME", "PRAXIS1", 1);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(drive_.path());
  }
  ~Practice() {
    std::filesystem::current_path(previous_);
    unsetenv("TARIFUPDATE_DRIVE_W");
  }

  std::string database() const { return drive_ / "Quintaro/Quintaro.mdb"; }
  std::string fileName() const { return "tarif" + std::to_string(CurrentYear()) + ".txt"; }
  std::string question() const {
    return "M\xc3\xb6" "chten Sie die Tarife " + fileName() +
           " in die Datenbank W:\\Quintaro\\Quintaro.mdb einspielen)?";
  }
  std::string kassePreis(int kasse, int leistung) const {
    auto rows = tu::test::Query(database(), "SELECT KassePreis FROM Tarife WHERE KasseNr=" + std::to_string(kasse) +
                                                " AND LeistungNr=" + std::to_string(leistung) + " AND GiltAb='" +
                                                std::to_string(CurrentYear()) + "-01-01'");
    return rows.size() == 1 ? rows.front() : "(" + std::to_string(rows.size()) + " rows)";
  }

  // The log the core writes for the same run on a copy of this practice,
  // as the window must show it: newest first, CR LF after every entry.
  QString expectedLog() const {
    tu::test::TempDir copy;
    std::filesystem::copy(drive_.path(), copy.path(), std::filesystem::copy_options::recursive);
    tu::test::ScriptedUi ui;
    std::string root = copy.path().string();
    Drives drives([root](char letter) { return letter == 'W' ? root : std::string("/nonexistent"); }, root);
    RunSequence(ui, drives);
    QString log;
    for (auto entry = ui.log.rbegin(); entry != ui.log.rend(); ++entry)
      log += QString::fromStdString(*entry) + "\r\n";
    return log;
  }

 private:
  tu::test::TempDir drive_;
  std::filesystem::path previous_;
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

ScriptedUser::Decide Answering(QString questionAnswer) {
  return [questionAnswer](const SeenBox& box, QMessageBox&) {
    return box.icon == QMessageBox::Question ? questionAnswer : box.buttons.value(0);
  };
}

// ---- Whole runs ---------------------------------------------------------

TEST(RunWindow, WithoutDatabasesLogsNothingAndEnds) {
  tu::test::TempDir drive;
  setenv("TARIFUPDATE_DRIVE_W", drive.path().c_str(), 1);
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(drive.path());
  int status = RunProgramWindow(false, ScriptedUser::FirstButton);
  std::filesystem::current_path(previous);
  unsetenv("TARIFUPDATE_DRIVE_W");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(atQuit.started);
  EXPECT_TRUE(atQuit.boxes.empty());
  EXPECT_EQ(atQuit.log, "");
}

TEST(RunWindow, WithoutDriveWTheWindowSaysSoAndEndsWithStatusOne) {
  tu::test::TempDir temp;
  const std::string missing = temp / "W";
  setenv("TARIFUPDATE_DRIVE_W", missing.c_str(), 1);
  int status = RunProgramWindow(false, ScriptedUser::FirstButton);
  unsetenv("TARIFUPDATE_DRIVE_W");
  EXPECT_EQ(status, 1);
  ASSERT_EQ(atQuit.boxes.size(), 1u);
  EXPECT_EQ(atQuit.boxes[0].text, Q("Laufwerk W: ist nicht verbunden (" + missing +
                                    ").\nBinden Sie die Freigabe der Praxis dort ein.\nOder wählen Sie mit "
                                    "„Ordner wählen…“ den Ordner, in dem sie liegt."));
  EXPECT_EQ(atQuit.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(atQuit.boxes[0].buttons, (QStringList{"OK", QString::fromUtf8(kChooseFolder)}));
  EXPECT_EQ(atQuit.boxes[0].defaultButton, "OK");
  EXPECT_EQ(atQuit.log, "");
}

// The folder dialog that "Ordner wählen…" opens, answered with `folder`.
void ChooseInTheFolderDialog(const QString& folder) {
  QTimer::singleShot(20, QCoreApplication::instance(), [folder] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ChooseInTheFolderDialog(folder);
      return;
    }
    dialog->setDirectory(folder);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

TEST(RunWindow, AFolderChosenForAMissingDriveIsUsedNowAndInLaterRuns) {
  Practice practice(ValidTariffFile());
  const QString folder = QString::fromStdString(std::getenv("TARIFUPDATE_DRIVE_W"));
  tu::test::TempDir temp;
  unsetenv("TARIFUPDATE_DRIVE_W");
  setenv("TARIFUPDATE_DRIVE_W", "", 1);  // empty: not set
  // The default /mnt/w is missing on the test machine.
  ASSERT_FALSE(std::filesystem::exists("/mnt/w"));
  int status = RunProgramWindow(false, [&](const SeenBox& box, QMessageBox&) {
    if (box.text.startsWith("Laufwerk W: ist nicht verbunden")) {
      ChooseInTheFolderDialog(folder);
      return QString::fromUtf8(kChooseFolder);
    }
    return box.icon == QMessageBox::Question ? QString("Ja") : box.buttons.value(0);
  });
  EXPECT_EQ(status, 0);
  ASSERT_GE(atQuit.boxes.size(), 2u);
  EXPECT_EQ(atQuit.boxes[1].text, Q(practice.question()));
  EXPECT_EQ(practice.kassePreis(1, 7), "12.5");
  const std::string settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/tarifupdate/tarifupdate.conf";
  EXPECT_NE(tu::test::ReadFile(settings).find("W=" + folder.toStdString()), std::string::npos)
      << tu::test::ReadFile(settings);

  // The next run takes the folder kept, without a word about the drive.
  EXPECT_EQ(RunProgramWindow(false, Answering("Nein")), 0);
  ASSERT_FALSE(atQuit.boxes.empty());
  EXPECT_EQ(atQuit.boxes[0].text, Q(practice.question()));
  // TARIFUPDATE_DRIVE_W wins over the setting.
  setenv("TARIFUPDATE_DRIVE_W", (temp / "W").c_str(), 1);
  EXPECT_EQ(RunProgramWindow(false, ScriptedUser::FirstButton), 1);
  ASSERT_FALSE(atQuit.boxes.empty());
  EXPECT_TRUE(atQuit.boxes[0].text.startsWith(Q("Laufwerk W: ist nicht verbunden (" + (temp / "W") + ")")));
  QSettings(QStringLiteral("tarifupdate"), QStringLiteral("tarifupdate")).clear();
}

TEST(RunWindow, ImportsTheFileTheUserConfirmsAndEnds) {
  Practice practice(ValidTariffFile());
  QString expectedLog = practice.expectedLog();
  QString progressAtQuestion;
  int status = RunProgramWindow(false, [&](const SeenBox& box, QMessageBox&) {
    if (box.icon == QMessageBox::Question) progressAtQuestion = TheForm()->progressBar()->text();
    return box.icon == QMessageBox::Question ? QString("Ja") : box.buttons.value(0);
  });
  EXPECT_EQ(status, 0);
  // The bar names the database and the file from the question on, and the
  // line of the file.
  const QString names = Q("Datenbank 1 von 5 \u00b7 Quintaro.mdb \u00b7 " + practice.fileName() + " \u00b7 ");
  EXPECT_EQ(progressAtQuestion, names + "0 %");
  const std::string lines = std::to_string(LinesOf(ValidTariffFile()));
  EXPECT_EQ(atQuit.progress, names + Q("Zeile " + lines + " von " + lines + " \u00b7 100 %"));

  // Exactly the boxes of one run, the summary last: a second run would ask
  // again.
  ASSERT_EQ(atQuit.boxes.size(), 3u);
  const SeenBox& question = atQuit.boxes[0];
  EXPECT_EQ(question.text, Q(practice.question()));
  EXPECT_EQ(question.icon, QMessageBox::Question);
  EXPECT_EQ(question.buttons.size(), 2);
  EXPECT_TRUE(question.buttons.contains("Ja") && question.buttons.contains("Nein"));
  EXPECT_EQ(question.title, "Tarifupdate");
  EXPECT_FALSE(question.blocksForm);  // the log stays in reach
  EXPECT_EQ(question.parentClass, "tu::window::MainForm");
  const SeenBox& finished = atQuit.boxes[1];
  EXPECT_EQ(finished.text, "Fertig!");
  EXPECT_EQ(finished.icon, QMessageBox::NoIcon);
  EXPECT_EQ(finished.buttons, QStringList{"OK"});
  const SeenBox& summary = atQuit.boxes[2];
  EXPECT_EQ(summary.title, "Zusammenfassung");
  EXPECT_EQ(summary.icon, QMessageBox::NoIcon);
  EXPECT_EQ(summary.buttons, QStringList{"OK"});
  EXPECT_TRUE(summary.text.startsWith(Q("W:\\Quintaro\\Quintaro.mdb: " + practice.fileName() + " gespeichert (")))
      << summary.text.toStdString();

  ASSERT_FALSE(expectedLog.isEmpty());
  EXPECT_EQ(atQuit.log, expectedLog);
  EXPECT_TRUE(atQuit.log.startsWith(QString::fromUtf8("8\t40,00 \u20ac")) || atQuit.log.indexOf("\r\n8\t40,00") > 0);
  EXPECT_EQ(practice.kassePreis(1, 7), "12.5");
  EXPECT_EQ(practice.kassePreis(3, 7), "13.4");
}

TEST(RunWindow, AnswerNoLeavesTheDatabaseAlone) {
  Practice practice(ValidTariffFile());
  auto before = tu::test::DumpDatabase(practice.database());
  EXPECT_EQ(RunProgramWindow(false, Answering("Nein")), 0);
  ASSERT_EQ(atQuit.boxes.size(), 2u);
  EXPECT_EQ(atQuit.boxes[0].text, Q(practice.question()));
  EXPECT_EQ(atQuit.boxes[1].text, Q("W:\\Quintaro\\Quintaro.mdb: " + practice.fileName() +
                                    " nicht eingespielt (Antwort Nein)"));
  EXPECT_EQ(tu::test::DumpDatabase(practice.database()), before);
}

// The demo file with the amount "8,50 €" written "8.50 €", which reads as
// 850,00 €.
std::string FileWithAPointAmount() {
  std::string text = ValidTariffFile();
  text.replace(text.find("8,50 "), 4, "8.50");
  return text;
}

// A file with warnings: Nein has the focus and is the default, so that
// Enter stores nothing; Ja has to be chosen, and the summary says so.
TEST(RunWindow, WarningsMakeNeinTheDefaultSoThatEnterStoresNothing) {
  Practice practice(FileWithAPointAmount());
  const auto before = tu::test::DumpDatabase(practice.database());
  EXPECT_EQ(RunProgramWindow(false,
                             [](const SeenBox& box, QMessageBox& shown) {
                               if (box.icon != QMessageBox::Question) return box.buttons.value(0);
                               QWidget* target = shown.focusWidget() ? shown.focusWidget() : &shown;
                               QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                               QApplication::sendEvent(target, &press);
                               return QString();
                             }),
            0);
  ASSERT_EQ(atQuit.boxes.size(), 2u);
  const SeenBox& question = atQuit.boxes[0];
  EXPECT_TRUE(question.text.startsWith(Q(practice.question() + "\n\nAchtung: 1 Auffälligkeit in dieser Datei:\n")))
      << question.text.toStdString();
  EXPECT_TRUE(question.text.endsWith(Q("\n\nBitte prüfen Sie die Datei; mit Nein wird sie nicht eingespielt.")));
  EXPECT_EQ(question.buttons, (QStringList{"Ja", "Nein"}));
  EXPECT_EQ(question.defaultButton, "Nein");
  EXPECT_EQ(question.focusButton, "Nein");
  EXPECT_EQ(atQuit.boxes[1].text, Q("W:\\Quintaro\\Quintaro.mdb: " + practice.fileName() +
                                    " nicht eingespielt (Antwort Nein)"));
  EXPECT_EQ(tu::test::DumpDatabase(practice.database()), before);

  // Ja stores the file, and the summary names its warning.
  EXPECT_EQ(RunProgramWindow(false, Answering("Ja")), 0);
  ASSERT_EQ(atQuit.boxes.size(), 3u);
  EXPECT_TRUE(atQuit.boxes[2].text.startsWith(Q("W:\\Quintaro\\Quintaro.mdb: " + practice.fileName() +
                                                " gespeichert – mit 1 Auffälligkeit (")))
      << atQuit.boxes[2].text.toStdString();
  EXPECT_EQ(practice.kassePreis(3, 84), "850");
}

// Without warnings Ja stays the default and has the focus.
TEST(RunWindow, WithoutWarningsJaIsTheDefault) {
  Practice practice(ValidTariffFile());
  EXPECT_EQ(RunProgramWindow(false, Answering("Nein")), 0);
  ASSERT_FALSE(atQuit.boxes.empty());
  EXPECT_EQ(atQuit.boxes[0].defaultButton, "Ja");
  EXPECT_EQ(atQuit.boxes[0].focusButton, "Ja");
}

// Qt's own texts are German in the window: the folder dialog that
// "Ordner wählen…" opens, and the keys in the log's menu.
TEST(RunWindow, QtsOwnDialogsAndKeysSpeakGerman) {
  QString lookIn, choose, copyKeys;
  RunWith(false, ScriptedUser::FirstButton, [&](UserInterface&) {
    QFileDialog dialog(TheForm());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))) lookIn = label->text();
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
      if (QPushButton* accept = buttons->button(QDialogButtonBox::Open)) choose = accept->text();
    std::unique_ptr<QMenu> menu(TheForm()->logBox()->createContextMenu());
    copyKeys = menu->actions().value(0)->shortcut().toString(QKeySequence::NativeText);
    return 0;
  });
  EXPECT_EQ(lookIn, QString::fromUtf8("Suchen in:"));
  EXPECT_EQ(choose, QString::fromUtf8("&Auswählen"));
  EXPECT_EQ(copyKeys, "Strg+C");
}

TEST(RunWindow, ErrorIsReportedRolledBackAndEndsWithStatusOne) {
  Practice practice(BrokenTariffFile());
  auto before = tu::test::DumpDatabase(practice.database());
  EXPECT_EQ(RunProgramWindow(false, Answering("Ja")), 1);
  ASSERT_EQ(atQuit.boxes.size(), 3u);
  EXPECT_EQ(atQuit.boxes[2].title, "Zusammenfassung");
  const SeenBox& error = atQuit.boxes[1];
  EXPECT_TRUE(error.text.startsWith("Laufzeitfehler 13: ")) << error.text.toStdString();
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, QStringList{"OK"});
  EXPECT_EQ(tu::test::DumpDatabase(practice.database()), before);
}

TEST(RunWindow, CloseDuringTheImportWaitsUntilTheRunIsDone) {
  Practice practice(ValidTariffFile());
  int status = RunProgramWindow(false, [](const SeenBox& box, QMessageBox&) {
    if (box.icon == QMessageBox::Question) {
      // The user closes the window as soon as the import has begun.
      QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (MainForm* form = TheForm()) form->close();
      });
      return QString("Ja");
    }
    return box.buttons.value(0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_GE(atQuit.refusedCloses, 1);
  ASSERT_EQ(atQuit.boxes.size(), 3u);
  EXPECT_EQ(atQuit.boxes[1].text, "Fertig!");
  EXPECT_EQ(practice.kassePreis(1, 7), "12.5");
}

TEST(RunWindow, UnattendedRunShowsNoBoxAndImports) {
  Practice practice(ValidTariffFile());
  EXPECT_EQ(RunProgramWindow(true, ScriptedUser::FirstButton), 0);
  EXPECT_TRUE(atQuit.boxes.empty());
  EXPECT_EQ(practice.kassePreis(1, 7), "12.5");
  EXPECT_EQ(practice.kassePreis(3, 7), "13.4");
}

TEST(RunWindowWith, ATrialRunShowsItsBandAndTitlesAndStoresNothing) {
  Practice practice(ValidTariffFile());
  const std::string before = tu::test::ReadFile(practice.database());
  QString caption;
  bool band = false;
  int status = RunWith(false, Answering("Ja"), [&](UserInterface& ui) {
    Drives drives = Drives::FromEnvironment();
    RunOptions options;
    options.trialRun = true;
    int result = RunSequence(ui, drives, options);
    caption = TheForm()->windowTitle();
    band = TheForm()->trialRunBand()->isVisible();
    return result;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(caption, QString::fromUtf8("Probelauf – Tarifupdate"));
  EXPECT_TRUE(band);
  ASSERT_EQ(atQuit.boxes.size(), 3u);
  EXPECT_EQ(atQuit.boxes[0].title, QString::fromUtf8("Probelauf – Tarifupdate"));
  EXPECT_EQ(atQuit.boxes[1].title, QString::fromUtf8("Probelauf – Tarifupdate"));
  EXPECT_EQ(atQuit.boxes[2].title, QString::fromUtf8("Probelauf – Zusammenfassung"));
  EXPECT_TRUE(atQuit.boxes[2].text.startsWith("Probelauf: es wurde nichts gespeichert.\n"))
      << atQuit.boxes[2].text.toStdString();
  EXPECT_EQ(tu::test::ReadFile(practice.database()), before);
}

TEST(RunWindowWith, AnUnattendedTrialRunShowsNoBoxAndStoresNothing) {
  Practice practice(ValidTariffFile());
  const std::string before = tu::test::ReadFile(practice.database());
  QString caption;
  int status = RunWith(true, ScriptedUser::FirstButton, [&](UserInterface& ui) {
    Drives drives = Drives::FromEnvironment();
    RunOptions options;
    options.yes = true;
    options.trialRun = true;
    int result = RunSequence(ui, drives, options);
    caption = TheForm()->windowTitle();
    return result;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(caption, QString::fromUtf8("Probelauf – Tarifupdate"));
  EXPECT_TRUE(atQuit.boxes.empty());
  EXPECT_TRUE(atQuit.log.contains("007 001 12.5000")) << atQuit.log.toStdString();  // logged as in a real run
  // Nobody waits for the summary: it stands on top of the log.
  EXPECT_TRUE(atQuit.log.contains(Q("W:\\Quintaro\\Quintaro.mdb: " + practice.fileName() + " nur probiert")))
      << atQuit.log.toStdString();
  EXPECT_EQ(tu::test::ReadFile(practice.database()), before);
}

// ---- Other runs in the window -------------------------------------------

TEST(WindowRun, ReactivationDoesNotStartASecondRun) {
  int runs = 0;
  int status = RunWith(false, ScriptedUser::FirstButton, [&](UserInterface& ui) {
    ++runs;
    MainForm* form = TheForm();
    for (int i = 0; i < 3; ++i) {
      QEvent activate(QEvent::WindowActivate);
      QApplication::sendEvent(form, &activate);
      ui.messageBox("Fertig!", Icon::none, Buttons::ok);  // closing it re-activates the window
      ui.pumpEvents();
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(atQuit.boxes.size(), 3u);
}

TEST(WindowRun, ReturnsTheStatusOfTheRun) {
  for (int expected : {0, 1}) {
    EXPECT_EQ(RunWith(false, ScriptedUser::FirstButton, [&](UserInterface&) { return expected; }), expected);
  }
}

TEST(WindowRun, UnexpectedExceptionIsReportedAsAnError) {
  int status = RunWith(false, ScriptedUser::FirstButton,
                       [](UserInterface&) -> int { throw std::runtime_error("kaputt"); });
  EXPECT_EQ(status, 1);
  ASSERT_EQ(atQuit.boxes.size(), 1u);
  EXPECT_EQ(atQuit.boxes[0].text, "Laufzeitfehler 51: Interner Fehler (kaputt)");
  EXPECT_EQ(atQuit.boxes[0].icon, QMessageBox::Critical);
}

// A locale with a decimal comma, built for this test; empty where the
// system cannot build one.
std::string BuildCommaLocale(const tu::test::TempDir& dir) {
  std::string target = dir / "de_AT.utf8";  // the name glibc looks for
  std::string command = "localedef -i de_AT -f UTF-8 '" + target + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  return dir.path().string();
}

TEST(WindowRun, RunFormatsNumbersAsOnTheConsoleWhateverTheUsersLocale) {
  tu::test::TempDir locales;
  std::string path = BuildCommaLocale(locales);
  if (path.empty()) GTEST_SKIP() << "localedef cannot build de_AT.UTF-8 here";
  setenv("LOCPATH", path.c_str(), 1);
  setenv("LC_ALL", "de_AT.UTF-8", 1);
  std::string ctype, number;
  int status = RunWith(false, ScriptedUser::FirstButton, [&](UserInterface&) {
    ctype = std::setlocale(LC_CTYPE, nullptr);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 12.5);
    number = text;
    return 0;
  });
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(status, 0);
  // Qt takes the user's locale once per process, with its first application.
  if (ctype != "de_AT.UTF-8")
    GTEST_SKIP() << "an earlier application of this process set the locale; ctest runs each test alone";
  EXPECT_EQ(number, "12.50");
}

}  // namespace
}  // namespace tu::window
