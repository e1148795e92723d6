#include "tests/wine/wine_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tu::test {

namespace {

namespace fs = std::filesystem;

std::string DosDevices() {
  const char* folder = std::getenv("TARIFUPDATE_WINE_DOSDEVICES");
  return folder ? folder : "";
}

}  // namespace

bool WineDrive::Ready() { return !DosDevices().empty() && fs::is_directory(DosDevices()); }

WineDrive::WineDrive(const std::string& folder) {
  if (!Ready()) {
    ADD_FAILURE() << "no Wine prefix: run the Windows tests through scripts/with-wine.sh";
    return;
  }
  link_ = DosDevices() + "/w:";
  std::error_code ignored;
  fs::remove(link_, ignored);
  fs::create_directory_symlink(folder, link_);
}

WineDrive::~WineDrive() {
  std::error_code ignored;
  if (!link_.empty()) fs::remove(link_, ignored);
}

RunOutcome RunWindowsProgram(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
                             const std::vector<std::string>& env, std::chrono::milliseconds timeout) {
  EXPECT_TRUE(WineDrive::Ready()) << "no Wine prefix: run the Windows tests through scripts/with-wine.sh";
  std::vector<std::string> all{TARIFUPDATE_WINDOWS_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return RunToEnd(all, env, input, cwd, timeout);
}

}  // namespace tu::test
