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

std::unique_ptr<ProgramRun> StartWindowsProgram(const std::vector<std::string>& args, const std::string& cwd,
                                                const std::vector<std::string>& env) {
  EXPECT_TRUE(WineDrive::Ready()) << "no Wine prefix: run the Windows tests through scripts/with-wine.sh";
  std::vector<std::string> all{TARIFUPDATE_WINDOWS_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return std::make_unique<ProgramRun>(TARIFUPDATE_EXE, all, env, cwd);
}

std::string WaitForBox(const std::string& title, const std::string& textStart) {
  const RunOutcome helper = RunToEnd(TARIFUPDATE_EXE, {TARIFUPDATE_BOX_HELPER, "wait", title, textStart}, {}, "",
                                     fs::temp_directory_path().string(), std::chrono::seconds(60));
  return helper.status == 0 ? helper.out : "";
}

bool PressButton(const std::string& title, const std::string& label) {
  return RunToEnd(TARIFUPDATE_EXE, {TARIFUPDATE_BOX_HELPER, "press", title, label}, {}, "",
                  fs::temp_directory_path().string(), std::chrono::seconds(60))
             .status == 0;
}

bool PressEnter(const std::string& title) {
  return RunToEnd(TARIFUPDATE_EXE, {TARIFUPDATE_BOX_HELPER, "enter", title}, {}, "", fs::temp_directory_path().string(),
                  std::chrono::seconds(60))
             .status == 0;
}

std::string MainWindowSeen() {
  const RunOutcome helper = RunToEnd(TARIFUPDATE_EXE, {TARIFUPDATE_BOX_HELPER, "window"}, {}, "",
                                     fs::temp_directory_path().string(), std::chrono::seconds(60));
  return helper.status == 0 ? helper.out : "";
}

namespace {

void SetLogPixels(int dpi) {
  const RunOutcome reg = RunToEnd(TARIFUPDATE_EXE,
                                  {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                                   "REG_DWORD", "/d", std::to_string(dpi), "/f"},
                                  {}, "", fs::temp_directory_path().string(), std::chrono::seconds(60));
  EXPECT_EQ(reg.status, 0) << "LogPixels " << dpi << ": " << reg.err;
}

}  // namespace

WineDpi::WineDpi(int dpi) { SetLogPixels(dpi); }

WineDpi::~WineDpi() { SetLogPixels(96); }

void Screenshot(const std::string& name) {
  const std::string folder = std::string(TARIFUPDATE_WINDOWS_BUILD) + "/screenshots";
  fs::create_directories(folder);
  const char* display = std::getenv("DISPLAY");
  const RunOutcome shot = RunToEnd(TARIFUPDATE_IMPORT, {"-display", display ? display : "", "-window", "root",
                                                        folder + "/" + name},
                                   {}, "", folder, std::chrono::seconds(60));
  EXPECT_EQ(shot.status, 0) << "screenshot " << name << ": " << shot.err;
}

}  // namespace tu::test
