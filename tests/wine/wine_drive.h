// The Windows program as the tests run it: tarifupdate.exe under Wine, in the
// prefix that scripts/with-wine.sh has started and booted, with drive W: a
// link in the prefix's dosdevices to a folder of the test.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace tu::test {

// Links drive W: of the Wine prefix to `folder` while it lives; without it
// W: does not exist. Fails the test (ADD_FAILURE) when the tests do not run
// under scripts/with-wine.sh.
class WineDrive {
 public:
  explicit WineDrive(const std::string& folder);
  ~WineDrive();
  WineDrive(const WineDrive&) = delete;
  WineDrive& operator=(const WineDrive&) = delete;
  static bool Ready();

 private:
  std::string link_;
};

// Runs tarifupdate.exe with `args` in the host folder `cwd`, `input` on
// stdin, to its end (killed by its id after `timeout`).
RunOutcome RunWindowsProgram(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
                             const std::vector<std::string>& env = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(120));

// Starts tarifupdate.exe with `args` without waiting for its end: for the
// window, which the test answers through the box helper.
std::unique_ptr<ProgramRun> StartWindowsProgram(const std::vector<std::string>& args, const std::string& cwd,
                                                const std::vector<std::string>& env = {});

// What the box helper saw of the box titled `title` once it showed (its
// text, then "Knöpfe: ...", "Standard: ...", "Symbol: ..."), empty when none
// showed within 30 seconds. With `textStart`, of the box of that title whose
// text begins so: a box answered before may still be closing.
std::string WaitForBox(const std::string& title, const std::string& textStart = "");
// Presses the button `label` of that box; false when there is none.
bool PressButton(const std::string& title, const std::string& label);
// Presses Enter in that box; false when none showed.
bool PressEnter(const std::string& title);

// What the box helper sees of the program's main window: lines "Fenster:
// l t r b", "Fortschritt: l t r b", "Titel: ...", "Band: ...",
// "Fortschrittstext: ...", "DPI: n"; empty when there is none.
std::string MainWindowSeen();

// The resolution of the Wine prefix (LogPixels of HKCU\Control Panel\Desktop)
// for the programs started while it lives; 96 again after.
class WineDpi {
 public:
  explicit WineDpi(int dpi);
  ~WineDpi();
  WineDpi(const WineDpi&) = delete;
  WineDpi& operator=(const WineDpi&) = delete;
};

// A picture of the whole Xvfb screen, as build-windows/screenshots/<name>.
void Screenshot(const std::string& name);

}  // namespace tu::test
