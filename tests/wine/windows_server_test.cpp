// tarifupdate.exe --console on a practice database of the test server,
// reached through an odbc: connection file and psqlODBC, held to the Linux
// program on the same practice in SQLite: with the same answers both show
// the same protocol, end with the same status, write the same report and
// leave the same rows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/other_client.h"
#include "tests/wine/server_practice.h"
#include "tests/wine/wine_drive.h"

namespace tu::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kClosePrompt = "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen";

// The report without the minute the run began and the computer's name
// (Wine gives its programs the host's name, whatever COMPUTERNAME says).
std::string Comparable(const std::string& report) {
  std::istringstream lines(report);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"started\": ") == std::string::npos && line.find("\"computer\": ") == std::string::npos)
      out += line + "\n";
  }
  return out;
}

// `text` with the folder `cwd` (with its trailing separator) named "<cwd>":
// each program names where it wrote the report.
std::string WithoutCwd(std::string text, const std::string& cwd) {
  for (size_t at = text.find(cwd); at != std::string::npos; at = text.find(cwd, at)) text.replace(at, cwd.size(), "<cwd>");
  return text;
}

// How a Windows program under Wine names a host path: on drive Z:, the
// host's root.
std::string OnDriveZ(std::string hostPath) {
  for (char& c : hostPath) c = c == '/' ? '\\' : c;
  return "Z:" + hostPath;
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // after --console --report bericht.json
  // -1: no other session. Otherwise another session is connected to the
  // database when the program starts, and this many close-the-program
  // prompts are answered OK while it stays (each must come again); then it
  // leaves, and `input` answers the rest.
  int retriesWhileHeld;
  std::string input;
  bool stores;  // the server's rows change
};

// Runs one side of a case: `start` starts the program, `database` is what
// the other session connects to.
RunOutcome RunCase(const Case& c, const std::function<std::unique_ptr<ProgramRun>()>& start,
                   const std::string& database) {
  std::unique_ptr<OtherClient> other;
  if (c.retriesWhileHeld >= 0) other = std::make_unique<OtherClient>(database);
  std::unique_ptr<ProgramRun> run = start();
  if (other) {
    for (int prompt = 1; prompt <= c.retriesWhileHeld + 1; ++prompt) {
      EXPECT_TRUE(run->waitForOutput(kClosePrompt, 60s, prompt)) << c.name << ":\n" << run->out();
      if (prompt <= c.retriesWhileHeld) run->write("o\n");
    }
    EXPECT_EQ(run->out().find("Möchten Sie"), std::string::npos) << c.name << ": asked while the database is held";
    other->release();
  }
  run->write(c.input);
  run->closeInput();
  return run->wait(120s);
}

TEST(WindowsServer, ConsoleRunsThroughOdbcLeaveTheRowsOfTheLinuxProgram) {
  const Case cases[] = {
      {"Ja", {}, -1, "j\no\n", true},
      {"Nein", {}, -1, "n\n", false},
      {"--yes", {"--yes"}, -1, "", true},
      {"--dry-run", {"--dry-run"}, -1, "j\no\n", false},
      {"another session, OK after it has left", {}, 1, "o\nj\no\n", true},
      {"another session, Abbrechen", {}, 0, "a\n", false},
  };
  for (const Case& c : cases) {
    ServerPractice practice;
    std::vector<std::string> args{"--console", "--report", "bericht.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const RunOutcome linux = RunCase(c, [&] { return practice.startLinux(args); }, practice.sqliteDatabase());
    RunOutcome windows;
    {
      WineDrive drive(practice.windowsDrive());
      windows = RunCase(c, [&] { return StartWindowsProgram(args, practice.windowsCwd()); },
                        practice.serverDatabase());
    }
    EXPECT_EQ(linux.status, 0) << c.name << ":\n" << linux.out << linux.err;
    EXPECT_EQ(windows.status, linux.status) << c.name << ":\n" << windows.out << windows.err;
    EXPECT_EQ(WithoutCwd(windows.out, OnDriveZ(practice.windowsCwd() + "/")),
              WithoutCwd(linux.out, practice.linuxCwd() + "/"))
        << c.name;
    EXPECT_EQ(windows.err, linux.err) << c.name;
    const std::vector<std::string> rows = practice.serverRows();
    EXPECT_EQ(DumpDifference(practice.sqliteRows(), rows), "") << c.name;
    EXPECT_EQ(rows != practice.rowsBefore(), c.stores) << c.name;
    const std::string report = ReadFile(practice.windowsCwd() + "/bericht.json");
    EXPECT_NE(report.find("\"files\""), std::string::npos) << c.name << ": no report";
    EXPECT_EQ(Comparable(report), Comparable(ReadFile(practice.linuxCwd() + "/bericht.json"))) << c.name;
  }
}

// The run's log beside the connection file is never written through a link
// (to the connection file or out of the drive), into a hard link of it or
// into a FIFO: the run says so in its log and stores, the connection file
// keeps its bytes and its time, in a real run and in a trial run.
TEST(WindowsServer, TheRunLogIsNeverWrittenThroughALinkAHardLinkOrAFifo) {
  TempDir elsewhere;
  const std::string outside = elsewhere / "fremd.txt";
  struct Case {
    const char* name;
    std::function<void(const std::string& log, const std::string& database)> arrange;
  };
  const Case cases[] = {
      {"a link to the connection file",
       [](const std::string& log, const std::string&) { std::filesystem::create_symlink("Quintaro.mdb", log); }},
      {"a link out of the drive",
       [&](const std::string& log, const std::string&) { std::filesystem::create_symlink(outside, log); }},
      {"a hard link of the connection file",
       [](const std::string& log, const std::string& database) { std::filesystem::create_hard_link(database, log); }},
      {"a FIFO", [](const std::string& log, const std::string&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    for (const bool trial : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (trial ? ", trial run" : ", real run"));
      ServerPractice practice;
      WriteFile(outside, "fremd\n");
      const std::string database = practice.serverDatabase();
      const std::string log = practice.windowsDrive() + "/Quintaro/tarifupdate.log";
      c.arrange(log, database);
      const std::string bytes = ReadFile(database);
      const std::filesystem::file_time_type time = std::filesystem::last_write_time(database);
      WineDrive drive(practice.windowsDrive());
      std::vector<std::string> args{"--console", "--yes"};
      if (trial) args.push_back("--dry-run");
      const RunOutcome run = RunWindowsProgram(args, "", practice.windowsCwd(), {}, 60s);
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_NE(run.out.find("\nDas Protokoll W:\\Quintaro\\tarifupdate.log konnte nicht geschrieben werden: "),
                std::string::npos)
          << run.out;
      EXPECT_NE(run.out.find(trial ? "nur probiert" : "gespeichert"), std::string::npos) << run.out;
      EXPECT_EQ(ReadFile(database), bytes);
      EXPECT_EQ(std::filesystem::last_write_time(database), time);
      EXPECT_EQ(ReadFile(outside), "fremd\n");
    }
  }
}

}  // namespace
}  // namespace tu::test
