// Pictures of what a user sees during a demo run, written as PNG files to
// the folder given as the argument (the current folder without one).
//
// A demo drive W: is made fresh in a temporary directory: the practice
// database W:\Quintaro\Quintaro.mdb, held open by another connection when
// the run starts, and in its Updates directory the demo tariff file, a
// second file with a point typed for the comma (8.50 € for 8,50 €) and a
// third whose period starts on a day that does not exist. The run goes
// through the window as the program runs it; a scripted user answers:
//   lock-prompt.png          the request to close the practice program (the
//                            other connection is then closed, and OK clicked)
//   confirmation.png         the question whether to import the demo file
//   window-reading.png       the window while the file is read, with the
//                            progress bar naming database, file and line
//   finished.png             "Fertig!" at the end of the file
//   warning-question.png     the question about the second file, with its
//                            warnings (answered No)
//   error.png                the error that ends the run at the third file
//   window-error.png         the window behind that error, with the whole log
//   summary.png              the summary after it
// Then a trial run of the same drive:
//   trial-run.png            the window with its band and the question
//                            titled "Probelauf"
// With --scaled (run on a screen of 1280 x 900 at QT_SCALE_FACTOR=2, as the
// screenshots target does) only:
//   window-200.png           the whole screen with the window and the
//                            question, at twice the scale
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "app/run.h"
#include "os/drives.h"
#include "tests/demo_tariff.h"
#include "tests/qt/scripted_user.h"
#include "tests/test_support.h"
#include "ui/qt/main_form.h"
#include "ui/qt/window_front_end.h"

namespace {

using tu::window::test::ScriptedUser;
using tu::window::test::SeenBox;

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  return std::localtime(&now)->tm_year + 1900;
}

tu::window::MainForm* TheForm() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<tu::window::MainForm*>(widget)) return form;
  }
  return nullptr;
}

class Pictures {
 public:
  explicit Pictures(QString folder) : folder_(std::move(folder)) {}

  void save(const QPixmap& picture, const char* name) {
    const QString path = QDir(folder_).filePath(QString::fromLatin1(name));
    if (picture.isNull() || !picture.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      failed_ = true;
      return;
    }
    saved_.insert(name);
    std::printf("%s\n", qPrintable(path));
  }
  // The window as the screen shows it.
  void saveWindow(const char* name) {
    tu::window::MainForm* form = TheForm();
    if (form) form->flushPaint();
    save(form ? form->grab() : QPixmap(), name);
  }
  bool complete(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
      if (!saved_.count(name)) return false;
    }
    return !failed_;
  }

 private:
  QString folder_;
  std::set<std::string> saved_;
  bool failed_ = false;
};

// Passes everything through and takes the picture of the window while the
// file is read, once the bar has come some way.
class ReadingPicture : public tu::UserInterface {
 public:
  ReadingPicture(tu::UserInterface& inner, Pictures& pictures) : inner_(inner), pictures_(pictures) {}
  void logstr(const std::string& message) override {
    inner_.logstr(message);
    if (++entries_ == 6) pictures_.saveWindow("window-reading.png");
  }
  void setStatus(const std::string& text) override { inner_.setStatus(text); }
  void pumpEvents() override { inner_.pumpEvents(); }
  tu::Answer messageBox(const std::string& text, tu::Icon icon, tu::Buttons buttons, const std::string& title,
                        tu::DefaultButton focus) override {
    return inner_.messageBox(text, icon, buttons, title, focus);
  }
  void setPointer(tu::Pointer pointer) override { inner_.setPointer(pointer); }
  void showProgress(int64_t done, int64_t total, int64_t line) override { inner_.showProgress(done, total, line); }
  void showWork(const tu::Work& work) override { inner_.showWork(work); }
  void showRunKind(RunKind kind) override { inner_.showRunKind(kind); }
  void warn(const std::string& text) override { inner_.warn(text); }
  void showSummary(const std::vector<std::string>& lines) override { inner_.showSummary(lines); }

 private:
  tu::UserInterface& inner_;
  Pictures& pictures_;
  int entries_ = 0;
};

// The drive W: of the demo in a temporary directory, as the head comment
// says; the process works in its root, where no tariff file lies.
class DemoDrive {
 public:
  DemoDrive() {
    tu::test::CreatePracticeDatabase(database(), tu::test::ReadFile(TARIFUPDATE_DEMO_DATA));
    const int year = CurrentYear();
    const std::string y = std::to_string(year);
    tu::test::WriteFile(drive_ / ("Quintaro/Updates/tarif" + y + ".txt"), tu::test::DemoTariffFile(year));
    tu::test::WriteFile(drive_ / ("Quintaro/Updates/tarif" + y + "b.txt"),
                        "Nachtrag " + y + "\r\nDATUM\t1.1." + y + "\t31.12." + y +
                            "\r\nGESAMT\tWGKK\tBVA\r\n84\t8.50 \x80\t8,50\r\n");
    std::string broken = tu::test::DemoTariffFile(year);
    broken.replace(broken.find("DATUM\t1.1."), 10, "DATUM\t31.2.");
    tu::test::WriteFile(drive_ / "Quintaro/Updates/tarifkorrektur.txt", broken);
    setenv("TARIFUPDATE_DRIVE_W", drive_.path().c_str(), 1);
    setenv("COMPUTERNAME", "PRAXIS1", 1);
    setenv("XDG_CONFIG_HOME", (drive_ / "config").c_str(), 1);  // no settings of the user's
  }
  std::string database() const { return drive_ / "Quintaro/Quintaro.mdb"; }
  const std::filesystem::path& root() const { return drive_.path(); }

 private:
  tu::test::TempDir drive_;
};

// The screen as the user sees it: the window and the box waiting in front
// of it, in the screen's pixels.
QImage Screen(QMessageBox& box) {
  QScreen* screen = QApplication::primaryScreen();
  const qreal ratio = screen->devicePixelRatio();
  QImage image((screen->geometry().size() * ratio), QImage::Format_RGB32);
  image.fill(QColor(0x3b, 0x5b, 0x7a));
  QPainter painter(&image);
  for (QWidget* window : {static_cast<QWidget*>(TheForm()), static_cast<QWidget*>(&box)}) {
    if (!window) continue;
    // A title bar as a window manager draws one, where the platform has none.
    const int titleHeight = std::max(window->y() - window->frameGeometry().top(), 28);
    const QRectF title(QPointF(window->x(), window->y() - titleHeight) * ratio, QSizeF(window->width(), titleHeight) * ratio);
    painter.fillRect(title, QColor(0xd6, 0xd6, 0xd6));
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(13 * ratio));
    painter.setFont(font);
    painter.drawText(title.adjusted(8 * ratio, 0, 0, 0), Qt::AlignVCenter, window->windowTitle());
    const QPixmap shown = window->grab();
    painter.drawPixmap(QRectF(QPointF(window->pos()) * ratio, QSizeF(window->size()) * ratio), shown,
                       QRectF(QPointF(0, 0), QSizeF(shown.size())));
  }
  return image;
}

// The window with its title bar and the box in front of it.
QPixmap WindowWithBox(QMessageBox& box) {
  const qreal ratio = QApplication::primaryScreen()->devicePixelRatio();
  const QRect frame = TheForm()->geometry().adjusted(0, -28, 0, 0).united(box.geometry().adjusted(0, -28, 0, 0));
  return QPixmap::fromImage(Screen(box).copy(QRectF(QPointF(frame.topLeft()) * ratio, QSizeF(frame.size()) * ratio).toRect()));
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bool scaled = argc > 1 && std::string(argv[1]) == "--scaled";
  const int folderArg = scaled ? 2 : 1;
  const fs::path folder = argc > folderArg ? fs::absolute(argv[folderArg]) : fs::current_path();
  fs::create_directories(folder);
  Pictures pictures(QString::fromStdString(folder.string()));
  int runArgc = 1;

  if (scaled) {
    DemoDrive drive;
    if (chdir(drive.root().c_str()) != 0) return 1;
    const int status = tu::window::RunWindow(runArgc, argv, false, [&](tu::UserInterface& ui) {
      ScriptedUser user([&](const SeenBox& box, QMessageBox& shown) {
        if (box.icon == QMessageBox::Question && !pictures.complete({"window-200.png"})) {
          TheForm()->flushPaint();
          pictures.save(QPixmap::fromImage(Screen(shown)), "window-200.png");
        }
        return box.icon == QMessageBox::Question ? QStringLiteral("Nein") : ScriptedUser::FirstButton(box, shown);
      });
      tu::Drives drives = tu::Drives::FromEnvironment();
      return tu::RunSequence(ui, drives);
    });
    if (chdir(folder.c_str()) != 0) return 1;
    const bool complete = pictures.complete({"window-200.png"});
    if (!complete) std::fprintf(stderr, "the scaled run did not show the question\n");
    return status == 0 && complete ? 0 : 1;
  }

  DemoDrive drive;
  const std::string db = drive.database();
  if (chdir(drive.root().c_str()) != 0) return 1;  // no tariff file here: the run looks in Updates

  // Another connection holds the database, as the practice program would.
  sqlite3* holder = nullptr;
  if (sqlite3_open(db.c_str(), &holder) != SQLITE_OK ||
      sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot lock the demo database\n");
    return 1;
  }

  int questions = 0;
  const int status = tu::window::RunWindow(runArgc, argv, false, [&](tu::UserInterface& ui) {
    ReadingPicture reading(ui, pictures);
    ScriptedUser user([&](const SeenBox& box, QMessageBox& shown) {
      if (box.icon == QMessageBox::Critical && box.buttons.size() == 2) {
        pictures.save(shown.grab(), "lock-prompt.png");
        sqlite3_close(holder);  // the practice program has been closed
        holder = nullptr;
        return QStringLiteral("OK");
      }
      if (box.icon == QMessageBox::Question) {
        ++questions;
        if (questions == 1) pictures.save(shown.grab(), "confirmation.png");
        if (questions == 2) {
          pictures.save(shown.grab(), "warning-question.png");
          return QStringLiteral("Nein");
        }
        return QStringLiteral("Ja");
      }
      if (box.text == QStringLiteral("Fertig!")) {
        pictures.save(shown.grab(), "finished.png");
      } else if (box.title == QString::fromUtf8(tu::kSummaryTitle)) {
        pictures.save(shown.grab(), "summary.png");
      } else if (box.icon == QMessageBox::Critical) {
        pictures.save(shown.grab(), "error.png");
        pictures.saveWindow("window-error.png");
      }
      return ScriptedUser::FirstButton(box, shown);
    });
    tu::Drives drives = tu::Drives::FromEnvironment();
    return tu::RunSequence(reading, drives);
  });
  if (holder) sqlite3_close(holder);

  // The trial run of the same drive, in a window of its own.
  const int trialStatus = tu::window::RunWindow(runArgc, argv, false, [&](tu::UserInterface& ui) {
    ScriptedUser user([&](const SeenBox& box, QMessageBox& shown) {
      if (box.icon == QMessageBox::Question && !pictures.complete({"trial-run.png"})) {
        TheForm()->flushPaint();
        pictures.save(WindowWithBox(shown), "trial-run.png");
      }
      return box.icon == QMessageBox::Question ? QStringLiteral("Nein") : ScriptedUser::FirstButton(box, shown);
    });
    tu::Drives drives = tu::Drives::FromEnvironment();
    tu::RunOptions options;
    options.trialRun = true;
    return tu::RunSequence(ui, drives, options);
  });

  if (chdir(folder.c_str()) != 0) return 1;  // leave the temporary drive before it goes
  const bool complete = pictures.complete({"lock-prompt.png", "confirmation.png", "window-reading.png",
                                           "finished.png", "warning-question.png", "error.png", "window-error.png",
                                           "summary.png", "trial-run.png"});
  if (!complete) std::fprintf(stderr, "the demo run did not show every expected picture\n");
  // The run ends with the error of the third file; the trial run normally.
  return status == 1 && trialStatus == 0 && complete ? 0 : 1;
}
