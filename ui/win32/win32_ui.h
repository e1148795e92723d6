// The user interface of the Win32 window: the log, status line and progress
// bar of the main window, the message pump, MessageBoxW owned by the window
// and the wait cursor.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/ui.h"
#include "ui/win32/main_window.h"

namespace tu::win32 {

class Win32Ui : public UserInterface {
 public:
  // `window` must outlive this object.
  explicit Win32Ui(MainWindow& window) : window_(window) {}

  void logstr(const std::string& message) override { window_.logstr(message); }
  void setStatus(const std::string& text) override { window_.setStatus(text); }
  // Handles pending messages, unless it did so less than kPumpIntervalMs ago.
  void pumpEvents() override;
  // MessageBoxW with the window as owner: the icon of the box, the buttons
  // "OK", "Abbrechen", "Ja", "Nein" (labelled so whatever the system's
  // language), the first as default unless `focus` says otherwise, titled
  // RunKindTitle of the run's kind. Escape answers Cancel, or OK where OK is
  // the only button; a Yes/No box has no way out but its buttons. While the
  // box waits the arrow shows and the window's log stays in reach
  // (MainWindow::keepInReachOf).
  Answer messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title = "",
                    DefaultButton focus = DefaultButton::first) override;
  void setPointer(Pointer pointer) override { window_.setHourglass(pointer == Pointer::hourglass); }
  void showProgress(int64_t done, int64_t total, int64_t line) override { window_.showProgress(done, total, line); }
  void showWork(const Work& work) override { window_.showWork(work); }
  // The window shows the band and caption of the kind of run, and every box
  // from now on its title.
  void showRunKind(RunKind kind) override {
    runKind_ = kind;
    window_.showRunKind(kind);
  }

 private:
  MainWindow& window_;
  RunKind runKind_ = RunKind::import;
  ULONGLONG lastPump_ = 0;
};

inline constexpr ULONGLONG kPumpIntervalMs = 5;

// Handles every message waiting for this thread; false when WM_QUIT came (it
// is posted again for the loop that owns it).
bool PumpMessages();

// The control id of a button of MessageBoxW: IDOK, IDCANCEL, IDYES, IDNO.
int ButtonId(Answer answer);

}  // namespace tu::win32
