// The operating-system layer: the POSIX files and directories as the program
// sees them, and an Env put in place by a test, which the dates and the
// report then take.
#include "os/env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "import/change_report.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The system's Env with its clock stopped at `now`; the default while the
// object lives.
class StoppedClock : public EnvWrapper {
 public:
  explicit StoppedClock(LocalTime now) : EnvWrapper(SystemEnv()), now_(now) { Env::SetDefault(this); }
  ~StoppedClock() override { Env::SetDefault(nullptr); }

  LocalTime localNow() override { return now_; }

 private:
  LocalTime now_;
};

TEST(Env, ListsEachEntryOnceAndTellsRegularFilesApart) {
  TempDir dir;
  test::WriteFile(dir / "tarif1.txt", "1");
  test::WriteFile(dir / ".versteckt", "2");
  test::WriteFile(dir / "Jänner.txt", "3");
  fs::create_directory(dir / "Updates");
  fs::create_symlink(dir / "tarif1.txt", dir / "verweis.txt");
  fs::create_symlink(dir / "nichts", dir / "ins-leere.txt");

  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(SystemEnv().listDirectory(dir.path().string(), entries));
  std::vector<std::string> listed;
  for (const DirectoryEntry& entry : entries) {
    listed.push_back(entry.name + (entry.regularFile ? " file" : " other") + (entry.symbolicLink ? " link" : ""));
  }
  std::sort(listed.begin(), listed.end());
  const std::vector<std::string> expected = {".versteckt file",          "Jänner.txt file", "Updates other",
                                             "ins-leere.txt other link", "tarif1.txt file", "verweis.txt file link"};
  EXPECT_EQ(listed, expected);

  for (const std::string& notADirectory : {dir / "fehlt", dir / "tarif1.txt"}) {
    std::vector<DirectoryEntry> none;
    EXPECT_FALSE(SystemEnv().listDirectory(notADirectory, none)) << notADirectory;
  }
}

TEST(Env, FilesAreReadWholeOrNotAtAll) {
  TempDir dir;
  const std::string file = dir / "tarif.txt";
  EXPECT_EQ(SystemEnv().writeFile(file, std::string("a\0b", 3)), "");
  EXPECT_EQ(SystemEnv().writeFile(file, "kurz"), "");  // replaced, not appended to
  std::string bytes;
  ASSERT_TRUE(SystemEnv().readFile(file, bytes));
  EXPECT_EQ(bytes, "kurz");

  // Neither a directory nor a link (to a regular file, too) is read.
  fs::create_symlink(file, dir / "verweis.txt");
  for (const std::string& unreadable : {dir / "fehlt.txt", dir.path().string(), dir / "verweis.txt"}) {
    std::string none;
    EXPECT_FALSE(SystemEnv().readFile(unreadable, none)) << unreadable;
  }
  EXPECT_EQ(SystemEnv().writeFile(dir / "fehlt/bericht.html", "x"), "No such file or directory");

  size_t names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++names;
  EXPECT_EQ(names, 2u);  // no temporary file left behind

  const std::string trace = dir / "trace.txt";
  for (const char* record : {"eins\n", "zwei\n"}) {
    std::string problem;
    std::unique_ptr<AppendableFile> appendable = SystemEnv().openAppendable(trace, problem);
    ASSERT_TRUE(appendable) << problem;
    EXPECT_TRUE(appendable->append(record));
  }
  EXPECT_EQ(test::ReadFile(trace), "eins\nzwei\n");
  std::string problem;
  EXPECT_FALSE(SystemEnv().openAppendable(dir / "fehlt/trace.txt", problem));
  EXPECT_EQ(problem, "No such file or directory");
}

// The one rule for every file the program writes, for both ways of writing:
// what lies at the place is refused, and left exactly as it was, as is what
// a link there names.
TEST(Env, WritesNoFileThroughALinkIntoAFifoOrOverADatabase) {
  TempDir dir;
  const std::string database = dir / "Quintaro.mdb";
  const std::string outside = dir / "anderswo.txt";
  test::WriteFile(database, "SQLite format 3");
  test::WriteFile(outside, "fremd");
  GuardFiles({{database, "W:\\Quintaro\\Quintaro.mdb"}});
  struct Case {
    std::string label;
    std::function<void(const std::string& place)> arrange;
    std::string refusal;  // empty: written
  };
  const std::string link = "an der Stelle liegt eine symbolische Verknüpfung, der das Programm nicht folgt";
  const std::string notRegular =
      "an der Stelle liegt keine gewöhnliche Datei (ein Verzeichnis, eine Pipe oder ein Gerät)";
  const std::vector<Case> cases = {
      {"nothing there", [](const std::string&) {}, ""},
      {"a file of its own", [](const std::string& place) { test::WriteFile(place, "alt\n"); }, ""},
      {"a link to the database", [&](const std::string& place) { fs::create_symlink(database, place); }, link},
      {"a link elsewhere", [&](const std::string& place) { fs::create_symlink(outside, place); }, link},
      {"a dangling link", [&](const std::string& place) { fs::create_symlink(dir / "nichts", place); }, link},
      {"a hard link of the database", [&](const std::string& place) { fs::create_hard_link(database, place); },
       "die Datei ist die Datenbank W:\\Quintaro\\Quintaro.mdb"},
      {"a hard link elsewhere", [&](const std::string& place) { fs::create_hard_link(outside, place); },
       "die Datei hat weitere Namen (eine harte Verknüpfung)"},
      {"a FIFO", [](const std::string& place) { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); }, notRegular},
      {"a directory", [](const std::string& place) { fs::create_directory(place); }, notRegular},
      {"a link to a device", [](const std::string& place) { fs::create_symlink("/dev/null", place); }, link},
  };
  for (const Case& c : cases) {
    for (const bool append : {true, false}) {
      SCOPED_TRACE(c.label + (append ? ", appended" : ", replaced"));
      TempDir folder;
      const std::string place = folder / "tarifupdate.log";
      c.arrange(place);
      const std::string before = fs::is_regular_file(place) ? test::ReadFile(place) : "";
      EXPECT_EQ(SystemEnv().writeRefusal(place), c.refusal);
      std::string problem;
      if (append) {
        std::unique_ptr<AppendableFile> file = SystemEnv().openAppendable(place, problem);
        EXPECT_EQ(file != nullptr, c.refusal.empty());
        if (file) {
          EXPECT_TRUE(file->append("neu\n"));
        }
      } else {
        problem = SystemEnv().writeFile(place, "neu\n");
      }
      EXPECT_EQ(problem, c.refusal);
      if (c.refusal.empty()) {
        EXPECT_EQ(test::ReadFile(place), (append ? before : "") + "neu\n");
      } else if (fs::is_regular_file(fs::symlink_status(place))) {
        EXPECT_EQ(test::ReadFile(place), before);
      }
      EXPECT_EQ(test::ReadFile(database), "SQLite format 3");
      EXPECT_EQ(test::ReadFile(outside), "fremd");
      EXPECT_EQ(fs::exists(dir / "nichts"), false);
    }
  }
  // A device itself.
  std::string problem;
  EXPECT_FALSE(SystemEnv().openAppendable("/dev/null", problem));
  EXPECT_EQ(problem, notRegular);
  EXPECT_EQ(SystemEnv().writeFile("/dev/null", "neu"), notRegular);
  GuardFiles({});
}

// The first bytes of what lies at a database path: through a link, as an
// engine opens it, never from a folder or a pipe, whose writer is never
// waited for.
TEST(Env, TheStartOfAFileIsReadAsFarAsItGoes) {
  TempDir dir;
  const std::string file = dir / "Quintaro.mdb";
  test::WriteFile(file, std::string("SQLite format 3\0rest", 20));
  fs::create_symlink(file, dir / "verweis.mdb");
  ASSERT_EQ(::mkfifo((dir / "rohr.mdb").c_str(), 0600), 0);
  std::string bytes;
  for (const std::string& path : {file, dir / "verweis.mdb"}) {
    ASSERT_TRUE(SystemEnv().readStart(path, 16, bytes)) << path;
    EXPECT_EQ(bytes, std::string("SQLite format 3\0", 16));
  }
  ASSERT_TRUE(SystemEnv().readStart(file, 100, bytes));
  EXPECT_EQ(bytes.size(), 20u);
  for (const std::string& unreadable : {dir / "fehlt.mdb", dir.path().string(), dir / "rohr.mdb"}) {
    EXPECT_FALSE(SystemEnv().readStart(unreadable, 16, bytes)) << unreadable;
    EXPECT_EQ(bytes, "");
  }
}

TEST(Env, TheSameFileAndWhoMayReadIt) {
  TempDir dir;
  const std::string file = dir / "Quintaro.mdb";
  test::WriteFile(file, "x");
  fs::create_hard_link(file, dir / "hart.html");
  fs::create_symlink(file, dir / "weich.html");
  test::WriteFile(dir / "andere.html", "x");
  EXPECT_TRUE(SystemEnv().isSameFile(file, file));
  EXPECT_TRUE(SystemEnv().isSameFile(dir / "hart.html", file));
  EXPECT_FALSE(SystemEnv().isSameFile(dir / "weich.html", file));  // the link itself is another file
  EXPECT_FALSE(SystemEnv().isSameFile(dir / "andere.html", file));
  EXPECT_FALSE(SystemEnv().isSameFile(dir / "fehlt.html", file));

  for (const auto& [mode, others] : std::vector<std::pair<fs::perms, bool>>{
           {fs::perms(0600), false}, {fs::perms(0640), true}, {fs::perms(0604), true}, {fs::perms(0400), false}}) {
    fs::permissions(file, mode);
    EXPECT_EQ(SystemEnv().readableByOthers(file), others) << static_cast<int>(mode);
  }
}

TEST(Env, WhatLiesAtAPath) {
  TempDir dir;
  const std::string file = dir / "Quintaro.mdb", readOnly = dir / "schreibgeschützt.mdb";
  test::WriteFile(file, "x");
  test::WriteFile(readOnly, "x");
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  fs::create_symlink(dir / "nichts", dir / "ins-leere");
  struct Case {
    std::string path;
    bool exists, directory, regularFile, writable;
  };
  const std::vector<Case> cases = {
      {file, true, false, true, true},
      // Without any write permission the file stays read-only for root too.
      {readOnly, true, false, true, false},
      {dir.path().string(), true, true, false, true},
      {dir / "ins-leere", true, false, false, false},
      {dir / "fehlt", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SystemEnv().exists(c.path), c.exists);
    EXPECT_EQ(SystemEnv().isDirectory(c.path), c.directory);
    EXPECT_EQ(SystemEnv().isRegularFile(c.path), c.regularFile);
    EXPECT_EQ(SystemEnv().isWritable(c.path), c.writable);
  }
}

TEST(Env, TheRootOfADriveIsFixedWhereItsVariableIsSet) {
  struct Case {
    const char* value;  // null: unset
    bool fixed;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"/srv/praxis", true}}) {
    if (c.value)
      setenv("TARIFUPDATE_DRIVE_Q", c.value, 1);
    else
      unsetenv("TARIFUPDATE_DRIVE_Q");
    EXPECT_EQ(SystemEnv().driveRootFixed('Q'), c.fixed) << (c.value ? c.value : "unset");
  }
  unsetenv("TARIFUPDATE_DRIVE_Q");
}

TEST(Env, ATestSetsTodayAndTheTimeOfTheRun) {
  {
    StoppedClock clock(LocalTime{1999, 3, 1, 9, 5, 59});
    EXPECT_EQ(Today(), (Date{1999, 3, 1}));
    EXPECT_EQ(ChangeReport(false, true).started(), "1999-03-01 09:05");
    FileReport report("W:\\Quintaro\\Quintaro.mdb", "tarif.txt", true, nullptr);
    report.period(1, Date{1999, 4, 1}, Date{1999, 7, 1});
    ASSERT_EQ(report.warnings().size(), 1u);
    EXPECT_EQ(report.warnings()[0].text,
              "Der Zeitraum 1.4.1999 bis 30.6.1999 enthält das heutige Datum (1.3.1999) nicht: es werden keine Preise "
              "in Tarife eingetragen; die Behandlungen des Zeitraums werden neu bewertet, und Schilling-Aufschläge "
              "der Leistungen der Datei werden in Tarife in Euro umgerechnet.");
  }
  // The system's clock again.
  EXPECT_NE(Today(), (Date{1999, 3, 1}));
}

}  // namespace
}  // namespace tu
