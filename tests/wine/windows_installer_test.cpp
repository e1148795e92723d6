// tarifupdate-setup.exe under Wine, in a prefix of its own: a silent install
// (/S) under Program Files with a Start-menu entry, the installed program
// runs, and the uninstaller takes it all away again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"
#include "tests/wine/wine_drive.h"

namespace tu::test {
namespace {

namespace fs = std::filesystem;

// A Wine prefix of the test's own; its wine server is stopped at the end.
class OwnPrefix {
 public:
  OwnPrefix() : env_{"WINEPREFIX=" + (home_.path() / "prefix").string()} {
    fs::create_directories(home_.path() / "prefix");
  }
  ~OwnPrefix() { tool(TARIFUPDATE_WINESERVER, {"-k"}); }

  // Runs a Windows program of the prefix to its end.
  RunOutcome wine(const std::vector<std::string>& args) { return tool(TARIFUPDATE_EXE, args); }
  // Waits until every process of the prefix has ended, its server too.
  void settle() { EXPECT_EQ(tool(TARIFUPDATE_WINESERVER, {"-w"}).status, 0); }
  fs::path driveC() const { return home_.path() / "prefix" / "drive_c"; }

  RunOutcome tool(const std::string& program, const std::vector<std::string>& args) {
    return RunToEnd(program, args, env_, "", home_.path().string(), std::chrono::seconds(180));
  }

 private:
  TempDir home_;
  std::vector<std::string> env_;
};

TEST(WindowsInstaller, InstallsSilentlyRunsAndUninstalls) {
  OwnPrefix prefix;
  ASSERT_EQ(prefix.tool(TARIFUPDATE_WINEBOOT, {"-i"}).status, 0);
  prefix.settle();

  ASSERT_EQ(prefix.wine({std::string(TARIFUPDATE_WINDOWS_BUILD) + "/tarifupdate-setup.exe", "/S"}).status, 0);
  prefix.settle();
  const fs::path folder = prefix.driveC() / "Program Files" / "Tarifupdate";
  const fs::path startMenu = prefix.driveC() / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
                             "Tarifupdate" / "Tarifupdate.lnk";
  EXPECT_TRUE(fs::is_regular_file(folder / "tarifupdate.exe"));
  EXPECT_TRUE(fs::is_regular_file(folder / "Uninstall.exe"));
  EXPECT_TRUE(fs::is_regular_file(startMenu)) << startMenu;

  const RunOutcome version = prefix.wine({"C:\\Program Files\\Tarifupdate\\tarifupdate.exe", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tarifupdate 1.0.0\n");

  EXPECT_EQ(prefix.wine({"C:\\Program Files\\Tarifupdate\\Uninstall.exe", "/S"}).status, 0);
  prefix.settle();
  EXPECT_FALSE(fs::exists(folder / "tarifupdate.exe"));
  EXPECT_FALSE(fs::exists(startMenu));
}

}  // namespace
}  // namespace tu::test
