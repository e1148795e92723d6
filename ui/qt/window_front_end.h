// The window front end as main() starts it.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>

#include "ui/ui.h"

namespace tu::window {

// Whether the window can open: WAYLAND_DISPLAY or QT_QPA_PLATFORM is set, or
// DISPLAY names an X server. A local display (":0", "unix:0.0") whose server
// socket does not answer cannot open a window; remote displays are taken as
// they are.
bool DisplayAvailable();

// Creates the application and the main form and shows it; the form's first
// activation calls `run` with the form's user interface. Returns the status
// that `run` returns as soon as it is done, or 0 when the window was closed
// before the run began. An exception that escapes `run` is reported as
// "Laufzeitfehler <number>: <description>" and gives 1. `yes` answers every
// message box unattended (see ui/unattended_ui.h).
int RunWindow(int& argc, char** argv, bool yes, const std::function<int(UserInterface&)>& run);

// Loads Qt's German texts (qtbase_de from `folder`, by default Qt's own
// translations folder) for its dialogs and key names: "Suchen in",
// "Auswählen", "Strg+C". False where they are missing; Qt then speaks
// English and everything else works as before. RunWindow calls it.
bool LoadQtGerman(QCoreApplication& app, const QString& folder = QString());

// The run begins at the latest this long after the window is shown, should
// the window manager never activate it (focus stealing prevention).
inline constexpr int kActivationFallbackMs = 1500;

}  // namespace tu::window
