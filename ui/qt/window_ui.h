// The user interface of the window front end: the log, status line and
// progress bar of the main form, Qt's event pump, modal message boxes owned
// by the form and the application-wide wait cursor.
#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/qt/main_form.h"
#include "ui/ui.h"

namespace tu::window {

class WindowUi : public UserInterface {
 public:
  // `form` must outlive this object.
  explicit WindowUi(MainForm& form) : form_(form) {}
  ~WindowUi() override;
  WindowUi(const WindowUi&) = delete;
  WindowUi& operator=(const WindowUi&) = delete;

  void logstr(const std::string& message) override;
  void setStatus(const std::string& text) override;
  // Handles pending events, unless it did so less than kPumpIntervalNs ago.
  void pumpEvents() override;
  // A QMessageBox with the form as parent, plain text, buttons "OK",
  // "Abbrechen", "Ja", "Nein", the button `focus` names as default. It returns when
  // the box is answered; meanwhile the form's log stays usable. A box closed
  // without a button (Escape, the title bar) answers Cancel or No, or OK
  // where OK is the only button.
  Answer messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title = "",
                    DefaultButton focus = DefaultButton::first) override;
  // The wait cursor for the whole application; setting the same pointer
  // twice changes nothing. While a box waits for an answer the arrow shows.
  void setPointer(Pointer pointer) override;
  void showProgress(int64_t done, int64_t total, int64_t line) override;
  void showWork(const Work& work) override;
  // The form shows the band and caption of the kind of run, and every box
  // title from now on is RunKindTitle of it.
  void showRunKind(RunKind kind) override;
  // The box offers "Ordner wählen…" besides OK: the folder chosen in the
  // dialog is kept in the settings (KeepDriveRoot) and returned.
  std::string driveMissing(char letter, const std::string& text) override;

  // Asks for a folder; empty when none was chosen. The folder dialog by
  // default; tests answer it themselves.
  std::function<QString(const QString& start)> chooseFolder;

 private:
  Answer showBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                 DefaultButton focus, const QString& extraButton, bool* extraClicked);

  MainForm& form_;
  RunKind runKind_ = RunKind::import;
  bool hourglass_ = false;
  QElapsedTimer lastPump_;
};

inline constexpr int64_t kPumpIntervalNs = 5'000'000;

// The label of the button that chooses the folder of a missing drive.
inline constexpr const char* kChooseFolder = "Ordner wählen…";

// The text of a message box as Qt shows it: CR LF and CR become line feeds.
QString BoxText(const std::string& text);

}  // namespace tu::window
