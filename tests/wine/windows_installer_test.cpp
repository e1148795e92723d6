// The installers of the Windows build under Wine, each in a prefix of its
// own (64-bit Windows, where the 32-bit program goes under "Program Files
// (x86)"): tarifupdate-setup.exe installs silently (/S) per machine, asks its
// German question before it replaces an installed version, and its
// Start-menu entries start the installed program as they say;
// tarifupdate.msi installs and goes again through msiexec /qn. Each
// uninstaller takes it all away again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "base/utf8.h"
#include "tests/test_support.h"
#include "tests/wine/wine_drive.h"

namespace tu::test {
namespace {

namespace fs = std::filesystem;

const std::string kProgramFolder = std::string("C:\\") + TARIFUPDATE_WINDOWS_PROGRAM_FILES + "\\Tarifupdate";
const std::string kInstalledExe = kProgramFolder + "\\tarifupdate.exe";

// A Wine prefix of the test's own, booted, with drive W: absent until
// linkDriveW; its wine server is stopped at the end. Its Windows is German,
// as the practice's (scripts/run-tests.sh makes the locale): the system's
// buttons of a box say "Abbrechen".
class OwnPrefix {
 public:
  OwnPrefix() : env_{"WINEPREFIX=" + prefix().string(), "LANG=de_AT.UTF-8", "LC_ALL=de_AT.UTF-8"} {
    fs::create_directories(prefix());
    EXPECT_EQ(tool(TARIFUPDATE_WINEBOOT, {"-i"}).status, 0);
    settle();
  }
  ~OwnPrefix() { tool(TARIFUPDATE_WINESERVER, {"-k"}); }

  // Runs a Windows program of the prefix to its end.
  RunOutcome wine(const std::vector<std::string>& args) { return tool(TARIFUPDATE_EXE, args); }
  // Waits until every process of the prefix has ended, its server too.
  void settle() { EXPECT_EQ(tool(TARIFUPDATE_WINESERVER, {"-w"}).status, 0); }
  fs::path driveC() const { return prefix() / "drive_c"; }
  // The host path of a path on C: of the prefix.
  fs::path hostPath(const std::string& windowsPath) const {
    std::string relative = windowsPath.substr(3);
    for (char& c : relative) c = c == '\\' ? '/' : c;
    return driveC() / relative;
  }
  // The Tarifupdate folder of the Start menu of all users.
  fs::path startMenu() const {
    return driveC() / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Tarifupdate";
  }
  // The same of the prefix's user. Wine's msi puts the entries of a package
  // per machine there; Windows puts them into the menu of all users.
  fs::path userStartMenu() const {
    return userFolder() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Tarifupdate";
  }
  // The folder of the prefix's user (%USERPROFILE%).
  fs::path userFolder() const {
    for (const auto& entry : fs::directory_iterator(driveC() / "users")) {
      if (entry.path().filename() != "Public") return entry.path();
    }
    return {};
  }
  void linkDriveW(const fs::path& folder) { fs::create_directory_symlink(folder, prefix() / "dosdevices" / "w:"); }

  RunOutcome tool(const std::string& program, const std::vector<std::string>& args) {
    return RunToEnd(program, args, env_, "", home_.path().string(), std::chrono::seconds(180));
  }
  std::unique_ptr<ProgramRun> start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{args};
    argv.insert(argv.begin(), TARIFUPDATE_EXE);
    return std::make_unique<ProgramRun>(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), env_,
                                        home_.path().string());
  }
  // What the box helper saw of the box `title` that begins with `start`, in
  // this prefix; empty when none showed.
  std::string waitForBox(const std::string& title, const std::string& textStart) {
    return wine({TARIFUPDATE_BOX_HELPER, "wait", title, textStart}).out;
  }
  bool press(const std::string& title, const std::string& label) {
    return wine({TARIFUPDATE_BOX_HELPER, "press", title, label}).status == 0;
  }

 private:
  fs::path prefix() const { return home_.path() / "prefix"; }
  TempDir home_;
  std::vector<std::string> env_;
};

// What a Start-menu entry (a shell link, .lnk) names: the program, its
// arguments and the folder it starts in.
struct ShellLink {
  std::string target, arguments, workingFolder;
  bool operator==(const ShellLink&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShellLink& link) {
  return out << "{" << link.target << " | " << link.arguments << " | " << link.workingFolder << "}";
}

// Reads the parts of a shell link that say what it starts: the header's
// flags, past the item list, the local path of the link information, then
// the counted strings (name, relative path, working folder, arguments).
ShellLink ReadShellLink(const fs::path& path) {
  const std::string bytes = ReadFile(path.string());
  auto u16 = [&](size_t at) { return at + 2 <= bytes.size() ? uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8) : 0; };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  ShellLink link;
  if (bytes.size() < 0x4c || u32(0) != 0x4c) return link;
  const uint32_t flags = u32(20);
  const bool unicode = flags & 0x80;
  size_t at = 0x4c;
  if (flags & 0x1) at += 2 + u16(at);  // the item list
  if (flags & 0x2) {                   // the link information
    const size_t info = at;
    if (u32(info + 8) & 0x1) {
      for (size_t c = info + u32(info + 16); c < bytes.size() && bytes[c]; ++c) link.target += bytes[c];
    }
    at += u32(info);
  }
  auto counted = [&] {
    const size_t count = u16(at);
    std::string text;
    at += 2;
    for (size_t i = 0; i < count; ++i, at += unicode ? 2 : 1) {
      if (unicode) {
        AppendUtf8(text, u16(at));
      } else if (at < bytes.size()) {
        text += bytes[at];
      }
    }
    // The strings may count the NUL that ends them.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  };
  if (flags & 0x4) counted();  // the description
  if (flags & 0x8) counted();  // the relative path
  if (flags & 0x10) link.workingFolder = counted();
  if (flags & 0x20) link.arguments = counted();
  return link;
}

// The Start-menu entries of both installers, by file name. The trial run
// starts in the user's own folder, where its report goes.
const std::map<std::string, ShellLink> kEntries = {
    {"Tarifupdate.lnk", {kInstalledExe, "", kProgramFolder}},
    {"Tarifupdate \xe2\x80\x93 Probelauf.lnk",
     {kInstalledExe, "--dry-run --report Tarifupdate-Probelauf.html", "%USERPROFILE%"}},
    {"Tarifupdate \xe2\x80\x93 Letzten Import zur\xc3\xbc" "cknehmen.lnk", {kInstalledExe, "--undo", kProgramFolder}},
};

// The Start-menu folder holds the entries above and nothing else, each
// naming the installed program. Without `workingFolders` the entries'
// working folders are left out: Wine's msi takes one only from the
// Directory table, Windows from the property that the package names.
void ExpectStartMenuEntries(OwnPrefix& prefix, const fs::path& menu, bool workingFolders = true) {
  std::map<std::string, ShellLink> found, expected = kEntries;
  ASSERT_TRUE(fs::is_directory(menu)) << menu;
  for (const auto& entry : fs::directory_iterator(menu)) {
    found[entry.path().filename().string()] = ReadShellLink(entry.path());
  }
  for (auto* entries : {&found, &expected}) {
    for (auto& [name, link] : *entries) {
      if (!workingFolders) link.workingFolder.clear();
    }
  }
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(fs::is_regular_file(prefix.hostPath(kInstalledExe))) << prefix.hostPath(kInstalledExe);
}

// Starts a Start-menu entry as the Start menu does (start.exe on the link).
std::unique_ptr<ProgramRun> StartEntry(OwnPrefix& prefix, const std::string& name) {
  return prefix.start({"start", "/unix", (prefix.startMenu() / name).string()});
}
// The same to the end of start.exe, which has then started the program, so
// that there is a wine server to settle.
RunOutcome RunEntry(OwnPrefix& prefix, const std::string& name) {
  return prefix.wine({"start", "/wait", "/unix", (prefix.startMenu() / name).string()});
}

void ExpectInstalledVersion(OwnPrefix& prefix) {
  const RunOutcome version = prefix.wine({kInstalledExe, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tarifupdate 1.0.0\n");
}

void ExpectRemoved(OwnPrefix& prefix, const fs::path& menu) {
  EXPECT_FALSE(fs::exists(prefix.hostPath(kInstalledExe)));
  const fs::path folder = prefix.hostPath(kProgramFolder);
  if (fs::is_directory(folder)) {
    std::string left;
    for (const auto& entry : fs::directory_iterator(folder)) left += " " + entry.path().filename().string();
    ADD_FAILURE() << folder << " is left, with" << left;
  }
  EXPECT_FALSE(fs::exists(menu));
}

TEST(WindowsInstaller, SetupInstallsPerMachineItsEntriesStartTheProgramAndItUpdatesAndUninstalls) {
  OwnPrefix prefix;
  const std::string setup = std::string(TARIFUPDATE_WINDOWS_BUILD) + "/tarifupdate-setup.exe";
  const std::string title = "Tarifupdate 1.0.0 \xe2\x80\x93 Setup";
  // The wizard speaks German; Abbrechen asks before it ends.
  {
    auto run = prefix.start({setup});
    EXPECT_EQ(prefix.waitForBox(title, "Dieser Assistent")
                  .rfind("Dieser Assistent wird Sie durch die Installation von Tarifupdate begleiten.", 0),
              0u);
    Screenshot("setup-welcome.png");
    EXPECT_TRUE(prefix.press(title, "Abbrechen"));
    EXPECT_EQ(prefix.waitForBox(title, "Sind Sie sicher"),
              "Sind Sie sicher, dass Sie die Installation von Tarifupdate abbrechen m\xc3\xb6" "chten?\n"
              "Kn\xc3\xb6pfe: &Ja|&Nein\nStandard: &Ja\nSymbol: ja\n");
    EXPECT_TRUE(prefix.press(title, "&Ja"));
    prefix.settle();
  }
  EXPECT_FALSE(fs::exists(prefix.hostPath(kInstalledExe)));

  ASSERT_EQ(prefix.wine({setup, "/S"}).status, 0);
  prefix.settle();
  EXPECT_TRUE(fs::is_regular_file(prefix.hostPath(kProgramFolder + "\\Uninstall.exe")));
  ExpectStartMenuEntries(prefix, prefix.startMenu());
  ExpectInstalledVersion(prefix);

  // "Tarifupdate", with no drive W:, starts the installed program's window,
  // which says so.
  {
    auto run = StartEntry(prefix, "Tarifupdate.lnk");
    EXPECT_EQ(prefix.waitForBox("Tarifupdate", "Laufwerk W:").rfind("Laufwerk W: ist nicht verbunden (W:\\).\n", 0),
              0u);
    EXPECT_TRUE(prefix.press("Tarifupdate", "OK"));
    prefix.settle();
  }
  // "Tarifupdate – Probelauf", on a drive W: without databases, runs to its
  // end and leaves its report in the user's folder.
  {
    TempDir drive;
    prefix.linkDriveW(drive.path());
    EXPECT_EQ(RunEntry(prefix, "Tarifupdate \xe2\x80\x93 Probelauf.lnk").status, 0);
    prefix.settle();
    const fs::path report = prefix.userFolder() / "Tarifupdate-Probelauf.html";
    ASSERT_TRUE(fs::is_regular_file(report)) << report;
    EXPECT_NE(ReadFile(report.string()).find("<h1>Tarifupdate: Probelauf</h1>"), std::string::npos);
  }

  // Again over the installed version: the German question first, which
  // Abbrechen answers by leaving everything as it is, and /S with OK.
  {
    auto run = prefix.start({setup});
    EXPECT_EQ(prefix.waitForBox(title, ""),
              "Tarifupdate 1.0.0 ist bereits installiert (" + kProgramFolder +
                  ").\n\nDas Setup entfernt diese Version und installiert danach Tarifupdate 1.0.0. Die "
                  "Einstellungen und die Praxisdaten bleiben erhalten.\n\nMit OK fortfahren, mit Abbrechen das "
                  "Setup beenden.\nKn\xc3\xb6pfe: OK|Abbrechen\nStandard: OK\nSymbol: ja\n");
    Screenshot("setup-reinstall-question.png");
    EXPECT_TRUE(prefix.press(title, "Abbrechen"));
    prefix.settle();
  }
  ExpectInstalledVersion(prefix);
  ASSERT_EQ(prefix.wine({setup, "/S"}).status, 0);
  prefix.settle();
  ExpectStartMenuEntries(prefix, prefix.startMenu());
  ExpectInstalledVersion(prefix);

  EXPECT_EQ(prefix.wine({kProgramFolder + "\\Uninstall.exe", "/S"}).status, 0);
  prefix.settle();
  ExpectRemoved(prefix, prefix.startMenu());
}

TEST(WindowsInstaller, MsiInstallsItsEntriesRunsAndIsRemovedSilently) {
  OwnPrefix prefix;
  const std::string msi = std::string(TARIFUPDATE_WINDOWS_BUILD) + "/tarifupdate.msi";
  ASSERT_EQ(prefix.wine({"msiexec", "/i", msi, "/qn"}).status, 0);
  prefix.settle();
  ExpectStartMenuEntries(prefix, prefix.userStartMenu(), false);
  ExpectInstalledVersion(prefix);

  EXPECT_EQ(prefix.wine({"msiexec", "/x", msi, "/qn"}).status, 0);
  prefix.settle();
  ExpectRemoved(prefix, prefix.userStartMenu());
}

}  // namespace
}  // namespace tu::test
