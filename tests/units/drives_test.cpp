#include "os/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "os/env.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// Drives W: and X: with roots in a temporary directory; the other letters
// name roots that do not exist.
class DrivesTest : public testing::Test {
 protected:
  DrivesTest() {
    fs::create_directories(w() + "/Quintaro/Updates");
    fs::create_directories(w() + "/QuintaroBOLU");
    fs::create_directories(x() + "/Daten");
    fs::create_directories(dir_ / "outside/sub");
  }

  std::string w() const { return dir_ / "w"; }
  std::string x() const { return dir_ / "x"; }
  std::string outside() const { return dir_ / "outside"; }

  Drives make(const std::string& cwd) const {
    const std::string base = dir_.path().string();
    return Drives(
        [base](char letter) {
          if (letter == 'W') return base + "/w";
          if (letter == 'X') return base + "/x/";  // a trailing slash must not matter
          return base + "/missing-" + std::string(1, letter);
        },
        cwd);
  }

  TempDir dir_;
};

std::string Real(const std::string& path) { return fs::weakly_canonical(path).string(); }

TEST_F(DrivesTest, StartsOnTheDriveWhoseRootHoldsTheWorkingDirectory) {
  struct Case {
    std::string cwd;  // below the temporary directory
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"w", "W:\\"},
      {"w/Quintaro", "W:\\Quintaro"},
      {"w/Quintaro/Updates", "W:\\Quintaro\\Updates"},
      {"w/Quintaro/Updates/", "W:\\Quintaro\\Updates"},
      {"w/Quintaro/../QuintaroBOLU", "W:\\QuintaroBOLU"},
      {"x/Daten", "X:\\Daten"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make(dir_ / c.cwd).currentDirectory(), c.expected) << c.cwd;
  }
}

TEST_F(DrivesTest, StartsOutsideEveryDriveAtAHostDirectory) {
  Drives drives = make(outside());
  EXPECT_EQ(drives.currentDirectory(), Real(outside()));
  // A directory whose name only begins like a root is not below it.
  fs::create_directories(dir_ / "wx");
  EXPECT_EQ(make(dir_ / "wx").currentDirectory(), Real(dir_ / "wx"));
  EXPECT_EQ(drives.hostPath("sub"), Real(outside()) + "/sub");
  drives.changeDirectory("sub");
  EXPECT_EQ(drives.currentDirectory(), Real(outside()) + "/sub");
  drives.changeDirectory("..");
  EXPECT_EQ(drives.currentDirectory(), Real(outside()));
}

TEST_F(DrivesTest, StartsOnTheInnermostOfNestedRoots) {
  const std::string base = dir_.path().string();
  fs::create_directories(base + "/w/Quintaro/inner/deep");
  Drives drives(
      [base](char letter) {
        if (letter == 'C') return base + "/w";
        if (letter == 'D') return base + "/w/Quintaro/inner";
        return base + "/missing";
      },
      base + "/w/Quintaro/inner/deep");
  EXPECT_EQ(drives.currentDirectory(), "D:\\deep");
  drives.changeDrive('C');
  EXPECT_EQ(drives.currentDirectory(), "C:\\");
}

TEST_F(DrivesTest, ResolvesWindowsPaths) {
  Drives drives = make(w() + "/Quintaro");
  struct Case {
    std::string path;
    std::string expected;  // below the temporary directory
  };
  const std::vector<Case> cases = {
      {"W:\\Quintaro\\Quintaro.mdb", "w/Quintaro/Quintaro.mdb"},
      {"w:\\Quintaro\\Quintaro.mdb", "w/Quintaro/Quintaro.mdb"},
      {"W:/Quintaro/Updates", "w/Quintaro/Updates"},
      {"W:\\", "w"},
      {"W:", "w/Quintaro"},                 // the drive's current directory
      {"W:Updates", "w/Quintaro/Updates"},  // relative to it
      {"X:\\Daten\\a.txt", "x/Daten/a.txt"},
      {"X:Daten", "x/Daten"},                // X: is still at its root
      {"\\QuintaroBOLU", "w/QuintaroBOLU"},  // rooted on the current drive
      {"/QuintaroBOLU", "w/QuintaroBOLU"},
      {"Updates\\tarif1.txt", "w/Quintaro/Updates/tarif1.txt"},
      {"Updates/tarif1.txt", "w/Quintaro/Updates/tarif1.txt"},
      {".\\Updates\\.\\x", "w/Quintaro/Updates/x"},
      {"..\\QuintaroBOLU", "w/QuintaroBOLU"},
      {"..\\..\\..\\..", "w"},  // never above the root
      {"W:\\..\\..\\etc\\passwd", "w/etc/passwd"},
      {"Updates\\\\x", "w/Quintaro/Updates/x"},
      {"", "w/Quintaro"},
  };
  for (const Case& c : cases) EXPECT_EQ(drives.hostPath(c.path), dir_ / c.expected) << c.path;
}

TEST_F(DrivesTest, LooksUpComponentsWithoutRegardToCase) {
  WriteFile(w() + "/Quintaro/Updates/Tarif2026.TXT", "x");
  fs::create_directories(w() + "/Ärzte/Ölbaum");
  fs::create_directories(w() + "/dup/Same");
  fs::create_directories(w() + "/dup/SAME");
  fs::create_directories(w() + "/exact/abc");
  fs::create_directories(w() + "/exact/ABC");
  Drives drives = make(w());
  struct Case {
    std::string path;
    std::string expected;  // below the temporary directory
  };
  const std::vector<Case> cases = {
      {"W:\\QUINTARO\\updates\\tarif2026.txt", "w/Quintaro/Updates/Tarif2026.TXT"},
      {"w:\\quintaro\\quintaro.mdb", "w/Quintaro/quintaro.mdb"},  // the file does not exist
      {"W:\\quintaro\\nothere\\updates", "w/Quintaro/nothere/updates"},
      {"W:\\ärzte\\ÖLBAUM", "w/Ärzte/Ölbaum"},
      {"W:\\dup\\same", "w/dup/same"},  // two candidates: neither is taken
      {"W:\\exact\\abc", "w/exact/abc"},
      {"W:\\exact\\ABC", "w/exact/ABC"},
  };
  for (const Case& c : cases) EXPECT_EQ(drives.hostPath(c.path), dir_ / c.expected) << c.path;

  drives.changeDirectory("W:\\QUINTARO\\UPDATES");
  EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro\\Updates");
}

TEST_F(DrivesTest, KeepsOneCurrentDirectoryPerDrive) {
  Drives drives = make(outside());

  // Changing a drive's directory does not make it the current drive.
  drives.changeDirectory("W:\\Quintaro\\Updates");
  EXPECT_EQ(drives.currentDirectory(), Real(outside()));

  // Changing the drive goes to that drive's directory.
  drives.changeDrive('W');
  EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro\\Updates");

  // Another drive starts at its root and keeps its own directory.
  drives.changeDrive('x');
  EXPECT_EQ(drives.currentDirectory(), "X:\\");
  drives.changeDirectory("Daten");
  EXPECT_EQ(drives.currentDirectory(), "X:\\Daten");
  drives.changeDirectory("W:\\QuintaroBOLU");
  EXPECT_EQ(drives.currentDirectory(), "X:\\Daten");
  EXPECT_EQ(drives.hostPath("W:a.txt"), w() + "/QuintaroBOLU/a.txt");

  drives.changeDrive('W');
  EXPECT_EQ(drives.currentDirectory(), "W:\\QuintaroBOLU");
  drives.changeDrive('X');
  EXPECT_EQ(drives.currentDirectory(), "X:\\Daten");

  // Rooted and relative changes work on the current drive.
  drives.changeDirectory("\\");
  EXPECT_EQ(drives.currentDirectory(), "X:\\");
  drives.changeDrive('W');
  drives.changeDirectory("..\\Quintaro");
  EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro");
  drives.changeDirectory(".");
  EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro");
}

TEST_F(DrivesTest, StartDirectoryCountsAsThatDrivesDirectory) {
  Drives drives = make(w() + "/Quintaro/Updates");
  drives.changeDrive('X');
  EXPECT_EQ(drives.currentDirectory(), "X:\\");
  drives.changeDrive('W');
  EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro\\Updates");
}

TEST_F(DrivesTest, ReportsMissingDirectoriesAndDrives) {
  Drives drives = make(w() + "/Quintaro");
  WriteFile(w() + "/Quintaro/Quintaro.mdb", "db");
  const std::vector<std::string> missing = {
      "W:\\Quintaro\\Nothere",
      "W:\\Quintaro\\Quintaro.mdb",
      "Q:\\",
      "Nothere\\Updates",
  };
  for (const std::string& path : missing) {
    try {
      drives.changeDirectory(path);
      ADD_FAILURE() << "changed to " << path;
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kPathNotFound) << path;
    }
    EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro") << path;
  }
  for (char letter : {'Q', 'm', '1'}) {
    try {
      drives.changeDrive(letter);
      ADD_FAILURE() << "changed to drive " << letter;
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kDeviceUnavailable) << letter;
    }
    EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro") << letter;
  }
}

TEST_F(DrivesTest, IsNormalFile) {
  WriteFile(w() + "/Quintaro/Quintaro.mdb", "db");
  WriteFile(w() + "/Quintaro/.hidden.mdb", "db");
  Drives drives = make(outside());
  struct Case {
    std::string path;
    bool normal;
  };
  const std::vector<Case> cases = {
      {"W:\\Quintaro\\Quintaro.mdb", true},  {"W:\\QUINTARO\\QUINTARO.MDB", true},
      {"W:\\Quintaro\\.hidden.mdb", false},  {"W:\\Quintaro", false},
      {"W:\\Quintaro\\Updates", false},      {"W:\\Quintaro\\Missing.mdb", false},
      {"Q:\\Quintaro\\Quintaro.mdb", false}, {"W:\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(drives.isNormalFile(c.path), c.normal) << c.path;
}

TEST_F(DrivesTest, FindFilesMatchesSortsAndSkipsWhatIsNoNormalFile) {
  const std::string updates = w() + "/Quintaro/Updates";
  for (const char* name :
       {"tarif2.txt", "Tarif10.TXT", "TARIF1.txt", "tarif.txt", "tarifa.txt.bak", "mytarif.txt", ".tarif-hidden.txt",
        "tarif_b.txt", "tarif_B2.txt", "tarifÄ.txt", "tarifz.txt", "tarif\\..\\..\\evil.txt", "tarif:x.txt"}) {
    WriteFile(updates + "/" + name, "x");
  }
  fs::create_directories(updates + "/tarifdir.txt");
  fs::create_symlink(updates + "/tarif2.txt", updates + "/tariflink.txt");
  fs::create_symlink(updates + "/nothing", updates + "/tarifdangling.txt");
  ASSERT_EQ(mkfifo((updates + "/tariffifo.txt").c_str(), 0600), 0);

  Drives drives = make(updates);
  // A symbolic link is never followed: it is named apart.
  const std::vector<std::string> expected = {
      "tarif.txt",  "TARIF1.txt", "Tarif10.TXT",  "tarif2.txt",
      "tarifz.txt", "tarif_b.txt", "tarif_B2.txt", "tarifÄ.txt",
  };
  std::vector<std::string> links;
  EXPECT_EQ(drives.findFiles("tarif*.txt", &links), expected);
  EXPECT_EQ(links, (std::vector<std::string>{"tarifdangling.txt", "tariflink.txt"}));
  EXPECT_EQ(drives.findFiles("TARIF*.TXT"), expected);
  EXPECT_EQ(drives.findFiles("nothing*.txt"), std::vector<std::string>{});

  // The search runs in the current directory of the current drive only.
  drives.changeDirectory("W:\\");
  EXPECT_EQ(drives.findFiles("tarif*.txt"), std::vector<std::string>{});
  drives.changeDirectory("Quintaro\\Updates");
  EXPECT_EQ(drives.findFiles("tarif?.txt"),
            (std::vector<std::string>{"TARIF1.txt", "tarif2.txt", "tarifz.txt", "tarifÄ.txt"}));
}

TEST(DrivesPatternTest, MatchesLikeWindows) {
  struct Case {
    std::string name, pattern;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"tarif1.txt", "tarif*.txt", true},
      {"TARIF1.TXT", "tarif*.txt", true},
      {"tarif.txt", "tarif*.txt", true},
      {"tarif.txt.txt", "tarif*.txt", true},
      {"tarif1.txt.bak", "tarif*.txt", false},
      {"xtarif1.txt", "tarif*.txt", false},
      {"tarif1.tx", "tarif*.txt", false},
      {"tarif1.txt", "tarif?.txt", true},
      {"tarif12.txt", "tarif?.txt", false},
      {"tarif.txt", "tarif?.txt", false},
      {"tarifü.txt", "tarif?.txt", true},  // one character, two bytes
      {"TARIFÜ.TXT", "tarifü.txt", true},
      {"anything", "*", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "a**c", true},
      {"abc", "*b*", true},
      {"abc", "*d*", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*c", false},
      {"a.b", "a?b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

TEST(DrivesEnvironmentTest, RootsComeFromTheEnvironment) {
  TempDir dir;
  fs::create_directories(dir / "wdrive/Quintaro");
  const char* saved = std::getenv("TARIFUPDATE_DRIVE_W");
  const std::string savedValue = saved ? saved : "";
  setenv("TARIFUPDATE_DRIVE_W", (dir / "wdrive").c_str(), 1);
  Drives drives = Drives::FromEnvironment();
  EXPECT_EQ(drives.hostPath("W:\\Quintaro\\Quintaro.mdb"), dir / "wdrive/Quintaro/Quintaro.mdb");
  EXPECT_EQ(drives.hostPath("V:\\a\\b"), "/mnt/v/a/b");
  drives.changeDirectory("W:\\Quintaro");
  EXPECT_NO_THROW(drives.changeDrive('W'));
  EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro");
  if (saved)
    setenv("TARIFUPDATE_DRIVE_W", savedValue.c_str(), 1);
  else
    unsetenv("TARIFUPDATE_DRIVE_W");
}

// The directories the system keeps for the other drives, as Windows keeps
// them for a program started from a command prompt.
TEST(DrivesEnvironmentTest, OtherDrivesStartAtTheDirectoriesTheSystemKeeps) {
  TempDir dir;
  fs::create_directories(dir / "w/Quintaro/Updates");
  fs::create_directories(dir / "x/Daten");
  fs::create_directories(dir / "cwd");
  class KeptDirectories : public EnvWrapper {
   public:
    explicit KeptDirectories(const TempDir& dir) : EnvWrapper(SystemEnv()), dir_(dir) { Env::SetDefault(this); }
    ~KeptDirectories() override { Env::SetDefault(nullptr); }
    std::string driveRoot(char letter) override {
      return letter == 'W' || letter == 'X' ? dir_ / std::string(1, static_cast<char>(letter + 'a' - 'A')) : "";
    }
    std::string driveDirectory(char letter) override {
      if (letter == 'W') return "W:\\quintaro\\Updates";
      if (letter == 'X') return "W:\\Daten";  // another drive's path: not X's
      return "";
    }
    std::string currentDirectory() override { return dir_ / "cwd"; }

   private:
    const TempDir& dir_;
  } env(dir);
  Drives drives = Drives::FromEnvironment();
  EXPECT_EQ(drives.currentDirectory(), dir / "cwd");
  drives.changeDrive('W');
  EXPECT_EQ(drives.currentDirectory(), "W:\\Quintaro\\Updates");
  drives.changeDrive('X');
  EXPECT_EQ(drives.currentDirectory(), "X:\\");
}

}  // namespace
}  // namespace tu
