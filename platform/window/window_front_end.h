// The window front end as main() starts it.
#pragma once

#include <functional>

#include "platform/ui.h"

namespace tu {

// Creates the application and the main form and shows it; the form's first
// activation runs the run sequence over the five databases with the drives
// of the environment. Returns the run's exit status (0 normal end, 1 an error
// ended it) as soon as the run is done, or 0 when the window was closed
// before the run began. `yes` answers every message box unattended (see
// platform/window/unattended_ui.h).
int RunWindow(int& argc, char** argv, bool yes);

namespace window {

// RunWindow with another run in place of the run sequence, for the tests and
// the screenshots: `run` gets the form's user interface and returns the exit
// status.
int RunWindowWith(int& argc, char** argv, bool yes, const std::function<int(UserInterface&)>& run);

// The run begins at the latest this long after the window is shown, should
// the window manager never activate it (focus stealing prevention).
inline constexpr int kActivationFallbackMs = 1500;

}  // namespace window
}  // namespace tu
