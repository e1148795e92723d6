// Pictures of what a user sees during a demo run, written as PNG files to
// the folder given as the argument (the current folder without one).
//
// A demo drive W: is made fresh in a temporary directory: the practice
// database W:\Quintaro\Quintaro.mdb, held open by another connection when
// the run starts, and in its Updates directory the demo tariff file and a
// second file whose period starts on a day that does not exist. The run
// goes through the window as the program runs it; a scripted user answers:
//   lock-prompt.png          the request to close the practice program (the
//                            other connection is then closed, and OK clicked)
//   confirmation.png         the question whether to import the demo file
//   window-reading.png       the window while the file is read, with the
//                            progress bar naming database and file
//   finished.png             "Fertig!" at the end of the file
//   error.png                the error that ends the run at the second file
//   window-error.png         the window behind that error, with the whole log
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "app/run.h"
#include "platform/drives.h"
#include "platform/window/main_form.h"
#include "platform/window/tests/scripted_user.h"
#include "platform/window/window_front_end.h"
#include "tests/demo_tariff.h"
#include "tests/test_support.h"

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
  tu::Answer messageBox(const std::string& text, tu::Icon icon, tu::Buttons buttons,
                        const std::string& title) override {
    return inner_.messageBox(text, icon, buttons, title);
  }
  void setPointer(tu::Pointer pointer) override { inner_.setPointer(pointer); }
  void showProgress(int64_t done, int64_t total, int64_t line) override { inner_.showProgress(done, total, line); }
  void showWork(const tu::Work& work) override { inner_.showWork(work); }

 private:
  tu::UserInterface& inner_;
  Pictures& pictures_;
  int entries_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path folder = argc > 1 ? fs::absolute(argv[1]) : fs::current_path();
  fs::create_directories(folder);

  tu::test::TempDir drive;
  const std::string db = drive / "Quintaro/Quintaro.mdb";
  tu::test::CreatePracticeDatabase(db, tu::test::ReadFile(TARIFUPDATE_DEMO_DATA));
  const int year = CurrentYear();
  const std::string y = std::to_string(year);
  tu::test::WriteFile(drive / ("Quintaro/Updates/tarif" + y + ".txt"), tu::test::DemoTariffFile(year));
  std::string broken = tu::test::DemoTariffFile(year);
  broken.replace(broken.find("DATUM\t1.1."), 10, "DATUM\t31.2.");
  tu::test::WriteFile(drive / "Quintaro/Updates/tarifkorrektur.txt", broken);
  setenv("TARIFUPDATE_DRIVE_W", drive.path().c_str(), 1);
  setenv("COMPUTERNAME", "PRAXIS1", 1);
  if (chdir(drive.path().c_str()) != 0) return 1;  // no tariff file here: the run looks in Updates

  // Another connection holds the database, as the practice program would.
  sqlite3* holder = nullptr;
  if (sqlite3_open(db.c_str(), &holder) != SQLITE_OK ||
      sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot lock the demo database\n");
    return 1;
  }

  Pictures pictures(QString::fromStdString(folder.string()));
  int questions = 0;
  const int status = tu::window::RunWindow(argc, argv, false, [&](tu::UserInterface& ui) {
    ReadingPicture reading(ui, pictures);
    ScriptedUser user([&](const SeenBox& box, QMessageBox& shown) {
      if (box.icon == QMessageBox::Critical && box.buttons.size() == 2) {
        pictures.save(shown.grab(), "lock-prompt.png");
        sqlite3_close(holder);  // the practice program has been closed
        holder = nullptr;
        return QStringLiteral("OK");
      }
      if (box.icon == QMessageBox::Question) {
        if (++questions == 1) pictures.save(shown.grab(), "confirmation.png");
        return QStringLiteral("Ja");
      }
      if (box.text == QStringLiteral("Fertig!")) {
        pictures.save(shown.grab(), "finished.png");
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
  if (chdir(folder.c_str()) != 0) return 1;  // leave the temporary drive before it goes
  const bool complete = pictures.complete({"lock-prompt.png", "confirmation.png", "window-reading.png",
                                           "finished.png", "error.png", "window-error.png"});
  if (!complete) std::fprintf(stderr, "the demo run did not show every expected picture\n");
  // The run ends with the error of the second file.
  return status == 1 && complete ? 0 : 1;
}
