// Pictures of the window during a demo run: a practice database and a tariff
// file on a demo drive W: made fresh in a temporary directory, the run in the
// window, and PNG files of the window and of the message boxes written to the
// folder given as the argument (the current folder without one):
//   window-reading.png       the window while the tariff file is read
//   confirmation.png         the box that asks whether to import the file
//   window-confirmation.png  the window behind that box
//   finished.png             the box at the end of the file
//   window-finished.png      the window with the whole log
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/run.h"
#include "platform/drives.h"
#include "platform/window/main_form.h"
#include "platform/window/tests/scripted_user.h"
#include "platform/window/window_front_end.h"
#include "tests/test_support.h"

namespace {

using tu::window::test::ScriptedUser;
using tu::window::test::SeenBox;

// A tariff file as the practices get it, in Windows-1252 (0x80 is the euro
// sign), valid for the whole current year.
std::string DemoTariffFile(int year) {
  std::string y = std::to_string(year);
  return "Tarifupdate J\xe4nner " + y + "\r\n" +
         "DATUM\t1.1." + y + "\t31.12." + y + "\r\n" +
         "GESAMT\tWGKK,N\xd6GKK\tBVA\r\n"
         "7\t12,50 \x80\t13,40 \x80\r\n"
         "84\t8,00 \x80\t8,50 \x80\r\n"
         "MISCH\tSVA\t\tKFA\r\n"
         "8\t40,00 \x80\t10,00 \x80\t38,00 \x80\t9,50 \x80\r\n";
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  return std::localtime(&now)->tm_year + 1900;
}

// Passes everything through and takes a picture of the window at the
// fifth log entry.
class PictureUi : public tu::UserInterface {
 public:
  PictureUi(tu::UserInterface& inner, QString folder) : inner_(inner), folder_(std::move(folder)) {}
  void logstr(const std::string& message) override {
    inner_.logstr(message);
    if (++entries_ == 5) Save(WindowPicture(), "window-reading.png");
  }
  void setStatus(const std::string& text) override { inner_.setStatus(text); }
  void pumpEvents() override { inner_.pumpEvents(); }
  tu::Answer messageBox(const std::string& text, tu::Icon icon, tu::Buttons buttons,
                        const std::string& title) override {
    return inner_.messageBox(text, icon, buttons, title);
  }
  void setPointer(tu::Pointer pointer) override { inner_.setPointer(pointer); }
  void showProgress(int64_t done, int64_t total) override { inner_.showProgress(done, total); }

  void Save(const QPixmap& picture, const char* name) const {
    QString path = QDir(folder_).filePath(QString::fromLatin1(name));
    if (!picture.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      failed = true;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  }
  static QPixmap WindowPicture() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* form = qobject_cast<tu::window::MainForm*>(widget)) {
        form->flushPaint();  // the picture shows what the screen shows
        return form->grab();
      }
    }
    return {};
  }

  mutable bool failed = false;

 private:
  tu::UserInterface& inner_;
  QString folder_;
  int entries_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fs::path folder = argc > 1 ? fs::absolute(argv[1]) : fs::current_path();
  fs::create_directories(folder);

  tu::test::TempDir drive;
  std::string db = drive / "Quintaro/Quintaro.mdb";
  tu::test::CreatePracticeDatabase(db, tu::test::ReadFile(TARIFUPDATE_DEMO_DATA));
  int year = CurrentYear();
  tu::test::WriteFile(drive / ("Quintaro/Updates/tarif" + std::to_string(year) + ".txt"),
                      DemoTariffFile(year));
  setenv("TARIFUPDATE_DRIVE_W", drive.path().c_str(), 1);
  setenv("COMPUTERNAME", "PRAXIS1", 1);
  if (chdir(drive.path().c_str()) != 0) return 1;  // no tariff file here: the run looks in Updates

  bool failed = false;
  int status = tu::window::RunWindowWith(argc, argv, false, [&](tu::UserInterface& ui) {
    PictureUi pictures(ui, QString::fromStdString(folder.string()));
    ScriptedUser user([&](const SeenBox& box, QMessageBox& shown) {
      if (box.icon == QMessageBox::Question) {
        pictures.Save(shown.grab(), "confirmation.png");
        pictures.Save(PictureUi::WindowPicture(), "window-confirmation.png");
      } else if (box.text == QStringLiteral("Fertig!")) {
        pictures.Save(shown.grab(), "finished.png");
        pictures.Save(PictureUi::WindowPicture(), "window-finished.png");
      }
      return ScriptedUser::FirstButton(box, shown);
    });
    tu::Drives drives = tu::Drives::FromEnvironment();
    int result = tu::RunSequence(pictures, drives);
    failed = pictures.failed || user.seen().size() != 2;
    return result;
  });
  if (chdir(folder.c_str()) != 0) return 1;  // leave the temporary drive before it goes
  if (failed) std::fprintf(stderr, "the demo run did not show the expected boxes\n");
  return status != 0 || failed ? 1 : 0;
}
