// The Win32 window front end as main() starts it.
#pragma once

#include <functional>

#include "ui/ui.h"

namespace tu::win32 {

// Creates the main window and shows it; its first activation calls `run`
// with the window's user interface. Returns the status that `run` returns as
// soon as it is done, or 0 when the window was closed before the run began.
// An exception that escapes `run` is reported as "Laufzeitfehler <number>:
// <description>" and gives 1. `yes` answers every message box unattended
// (see ui/unattended_ui.h).
int RunWindow(bool yes, const std::function<int(UserInterface&)>& run);

// A console that was opened for this process alone (started from the
// Explorer or the Start menu, not from a command prompt) is closed, so that
// the window stands alone.
void LeaveOwnConsole();

}  // namespace tu::win32
