// The Win32 operating-system layer on the files it is given: UTF-8 names
// with umlauts through the wide functions, the search with the system's own
// matching, drives that do not exist, the wide environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/wide.h"
#include "os/drives.h"
#include "os/env.h"

namespace tu {
namespace {

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = Narrow(base) + "tarifupdate-env-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64());
    CreateDirectoryW(Wide(path_).c_str(), nullptr);
  }
  ~TempFolder() {
    Remove(Wide(path_));
  }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  const std::string& path() const { return path_; }

 private:
  static void Remove(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          Remove(path);
        } else {
          SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }
  std::string path_;
};

std::vector<std::string> Names(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : entries) names.push_back(entry.name + (entry.regularFile ? "" : "/"));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Win32Env, FilesWithUmlautsAreWrittenReadAndListed) {
  TempFolder dir;
  Env& env = SystemEnv();
  const std::string name = "tarif J\xc3\xa4nner \xe2\x82\xac.txt";
  ASSERT_EQ(env.writeFile(dir / name, "1\t12,50 \xe2\x82\xac\r\n"), "");
  std::string bytes;
  ASSERT_TRUE(env.readFile(dir / name, bytes));
  EXPECT_EQ(bytes, "1\t12,50 \xe2\x82\xac\r\n");
  std::string problem;
  {
    std::unique_ptr<AppendableFile> log = env.openAppendable(dir / "tarifupdate.log", problem);
    ASSERT_TRUE(log) << problem;
    EXPECT_TRUE(log->append("eins\n"));
  }
  std::unique_ptr<AppendableFile> again = env.openAppendable(dir / "tarifupdate.log", problem);
  ASSERT_TRUE(again && again->append("zwei\n"));
  again.reset();
  ASSERT_TRUE(env.readFile(dir / "tarifupdate.log", bytes = ""));
  EXPECT_EQ(bytes, "eins\nzwei\n");
  CreateDirectoryW(Wide(dir / "Updates").c_str(), nullptr);

  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(env.listDirectory(dir.path(), entries));
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"Updates/", name, "tarifupdate.log"}));
  EXPECT_TRUE(env.isRegularFile(dir / name));
  EXPECT_TRUE(env.isDirectory(dir / "Updates"));
  EXPECT_FALSE(env.readFile(dir / "Updates", bytes));
  EXPECT_FALSE(env.readFile(dir / "fehlt.txt", bytes));

  // The first bytes only, of a file whose name has an umlaut.
  ASSERT_TRUE(env.readStart(dir / name, 4, bytes));
  EXPECT_EQ(bytes, "1\t12");
  ASSERT_TRUE(env.readStart(dir / name, 1000, bytes));
  EXPECT_EQ(bytes, "1\t12,50 \xe2\x82\xac\r\n");
  EXPECT_FALSE(env.readStart(dir / "Updates", 4, bytes));
  EXPECT_FALSE(env.readStart(dir / "fehlt.txt", 4, bytes));
}

// The one rule for the files the program writes: a hard link, the
// database itself or a device is refused, and so is a symbolic link where
// the system makes one; each is left as it was.
TEST(Win32Env, WritesNoFileThroughALinkIntoADeviceOrOverADatabase) {
  TempFolder dir;
  Env& env = SystemEnv();
  const std::string database = dir / "Quintaro.mdb";
  const std::string outside = dir / "anderswo.txt";
  ASSERT_EQ(env.writeFile(database, "SQLite format 3"), "");
  ASSERT_EQ(env.writeFile(outside, "fremd"), "");
  GuardFiles({{database, "W:\\Quintaro\\Quintaro.mdb"}});
  struct Case {
    std::string place;
    std::string refusal;
  };
  std::vector<Case> cases = {
      {dir / "tarifupdate.log", ""},
      {dir / "hart.log", "die Datei ist die Datenbank W:\\Quintaro\\Quintaro.mdb"},
      {dir / "anders-hart.log", "die Datei hat weitere Namen (eine harte Verknüpfung)"},
      {dir / "NUL", "an der Stelle liegt keine gewöhnliche Datei (ein Verzeichnis, eine Pipe oder ein Gerät)"},
      {dir.path(), "an der Stelle liegt keine gewöhnliche Datei (ein Verzeichnis, eine Pipe oder ein Gerät)"},
  };
  ASSERT_TRUE(CreateHardLinkW(Wide(dir / "hart.log").c_str(), Wide(database).c_str(), nullptr));
  ASSERT_TRUE(CreateHardLinkW(Wide(dir / "anders-hart.log").c_str(), Wide(outside).c_str(), nullptr));
  const DWORD link = CreateSymbolicLinkW(Wide(dir / "weich.log").c_str(), Wide(database).c_str(), 0)
                         ? GetFileAttributesW(Wide(dir / "weich.log").c_str())
                         : INVALID_FILE_ATTRIBUTES;
  if (link != INVALID_FILE_ATTRIBUTES && (link & FILE_ATTRIBUTE_REPARSE_POINT)) {
    cases.push_back({dir / "weich.log", kRefusedLink});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    EXPECT_EQ(env.writeRefusal(c.place), c.refusal);
    std::string problem;
    std::unique_ptr<AppendableFile> file = env.openAppendable(c.place, problem);
    EXPECT_EQ(problem, c.refusal);
    EXPECT_EQ(file != nullptr, c.refusal.empty());
    if (file) {
      EXPECT_TRUE(file->append("neu"));
    }
    file.reset();
    EXPECT_EQ(env.writeFile(c.place, "neu"), c.refusal);
    std::string bytes;
    ASSERT_TRUE(env.readFile(database, bytes));
    EXPECT_EQ(bytes, "SQLite format 3");
    ASSERT_TRUE(env.readFile(outside, bytes = ""));
    EXPECT_EQ(bytes, "fremd");
  }
  GuardFiles({});
}

TEST(Win32Env, TheSearchMatchesAsWindowsDoes) {
  TempFolder dir;
  Env& env = SystemEnv();
  for (const char* name : {"TARIF2026.TXT", "tarif\xc3\xa4.txt", "tarif.txt", "Tarife.doc", "xtarif1.txt"}) {
    ASSERT_EQ(env.writeFile(dir / name, "x"), "");
  }
  std::vector<DirectoryEntry> found;
  ASSERT_TRUE(env.findFiles(dir.path(), "tarif*.txt", found));
  EXPECT_EQ(Names(found), (std::vector<std::string>{"TARIF2026.TXT", "tarif.txt", "tarif\xc3\xa4.txt"}));
  std::vector<DirectoryEntry> none;
  EXPECT_TRUE(env.findFiles(dir.path(), "gibt*es.nicht", none));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(env.findFiles(dir / "fehlt", "*", none));
}

TEST(Win32Env, ADriveThatDoesNotExistHasNoRoot) {
  Env& env = SystemEnv();
  char missing = 0;
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    if (GetDriveTypeW(Wide(std::string(1, letter) + ":\\").c_str()) == DRIVE_NO_ROOT_DIR) {
      missing = letter;
      break;
    }
  }
  ASSERT_NE(missing, 0) << "every drive letter is taken";
  EXPECT_EQ(env.driveRoot(missing), std::string(1, missing) + ":\\");
  EXPECT_FALSE(env.isDirectory(env.driveRoot(missing)));
  EXPECT_TRUE(env.isDirectory(env.driveRoot('C')));
  Drives drives = Drives::FromEnvironment();
  EXPECT_THROW(drives.changeDrive(missing), Error);
}

TEST(Win32Env, TheEnvironmentIsReadWide) {
  SetEnvironmentVariableW(L"TARIFUPDATE_PROBE", L"Praxis M\u00fcller");
  EXPECT_EQ(SystemEnv().variable("TARIFUPDATE_PROBE"), "Praxis M\xc3\xbcller");
  SetEnvironmentVariableW(L"TARIFUPDATE_PROBE", nullptr);
  EXPECT_EQ(SystemEnv().variable("TARIFUPDATE_PROBE"), std::nullopt);
}

TEST(Win32Env, DrivesStartAtTheWorkingDirectory) {
  TempFolder dir;
  CreateDirectoryW(Wide(dir / "Updates").c_str(), nullptr);
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(dir / "Updates").c_str()));
  Drives drives = Drives::FromEnvironment();
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(drives.currentDirectory(), dir / "Updates");
  EXPECT_EQ(drives.hostPath("tarif.txt"), dir / "Updates\\tarif.txt");
  EXPECT_EQ(drives.hostPath("W:\\Quintaro\\Quintaro.mdb"), "W:\\Quintaro\\Quintaro.mdb");
}

}  // namespace
}  // namespace tu
