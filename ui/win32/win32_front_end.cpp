#include "ui/win32/win32_front_end.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "ui/unattended_ui.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_ui.h"

namespace tu::win32 {

namespace {

// Pauses while the window stays responsive.
void WaitResponsive(std::chrono::milliseconds pause) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(pause.count());
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    if (!PumpMessages()) return;
  }
}

}  // namespace

int RunWindow(bool yes, const std::function<int(UserInterface&)>& run) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  MainWindow window;
  Win32Ui windowUi(window);
  std::unique_ptr<UnattendedUi> unattended;
  if (yes) unattended = std::make_unique<UnattendedUi>(windowUi, WaitResponsive);
  UserInterface& ui = yes ? static_cast<UserInterface&>(*unattended) : windowUi;

  window.onRun = [&] {
    window.setBusy(true);
    const int status = GuardedRun(ui, run);
    window.setBusy(false);
    PostQuitMessage(status);
  };
  window.onClosedBeforeRun = [] { PostQuitMessage(0); };
  window.show();

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

void LeaveOwnConsole() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

}  // namespace tu::win32
