// The report file, through the program as a black box: it replaces what
// lies at its path as a whole, refuses a link there, never writes over a
// database of the run, and a report that cannot be written keeps the old.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "os/env.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kYear = std::to_string(Today().year);

class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(database(), "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');");
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt",
                    "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
    fs::create_directories(temp_ / "cwd");
  }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string report() const { return temp_ / "W/Quintaro/Updates/bericht.html"; }
  // Everything in the folder of the report, a temporary file included.
  std::vector<std::string> reportFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(report()).parent_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  test::RunOutcome run(rlim_t fileSizeLimit = RLIM_INFINITY) const {
    test::ProgramRun program({"--console", "--yes", "--dry-run", "--report", report()},
                             {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, temp_ / "cwd",
                             fileSizeLimit);
    program.closeInput();
    return program.wait(60s);
  }

  test::TempDir temp_;
  test::TempDir elsewhere_;
};

// What lies at the report's place is replaced as a whole; a link there is
// refused before the run starts, and it and what it names stay as they were.
TEST_F(ReportFileTest, ReplacesWhatLiesAtItsPathAndNeverWritesThroughALink) {
  struct Case {
    std::string label;
    std::function<void()> arrange;
    std::string pointedTo;  // what the link there named: stays as it was; empty: no link
  };
  const std::string dangling = elsewhere_ / "nowhere.html";
  const std::vector<Case> cases = {
      {"no file", [] {}, ""},
      {"an old report", [&] { test::WriteFile(report(), "alt"); }, ""},
      {"a link to the database", [&] { fs::create_symlink("../Quintaro.mdb", report()); }, database()},
      {"a dangling link", [&] { fs::create_symlink(dangling, report()); }, dangling},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(report());
    c.arrange();
    const std::string pointedTo = c.pointedTo.empty() || !fs::exists(c.pointedTo) ? "" : test::ReadFile(c.pointedTo);
    const test::RunOutcome outcome = run();
    if (c.pointedTo.empty()) {
      EXPECT_EQ(outcome.status, 0) << outcome.out;
      EXPECT_FALSE(fs::is_symlink(report()));
      EXPECT_EQ(test::ReadFile(report()).rfind("<!DOCTYPE html>", 0), 0u);
    } else {
      EXPECT_EQ(outcome.status, 1) << outcome.out;
      EXPECT_NE(outcome.out.find("[Stopp] Tarifupdate\nDer Bericht " + report() +
                                 " wird nicht geschrieben: an der Stelle liegt eine symbolische Verknüpfung, der das "
                                 "Programm nicht folgt.\nBitte nennen Sie für den Bericht eine andere Datei.\n"),
                std::string::npos)
          << outcome.out;
      EXPECT_EQ(outcome.out.find("Möchten Sie"), std::string::npos);
      EXPECT_TRUE(fs::is_symlink(report()));
      EXPECT_EQ(fs::exists(c.pointedTo) ? test::ReadFile(c.pointedTo) : "", pointedTo);
    }
    EXPECT_EQ(reportFolder(), (std::vector<std::string>{"bericht.html", "tarif.txt"}));
  }
  EXPECT_EQ(test::QueryValue(database(), "PRAGMA integrity_check"), "ok");
}

// A hard link of the database in the report's place: the report would be
// the database. The run does not start.
TEST_F(ReportFileTest, ADatabaseOfTheRunIsRefused) {
  fs::create_hard_link(database(), report());
  const std::string before = test::ReadFile(database());
  const test::RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("[Stopp] Tarifupdate\nDer Bericht " + report() +
                             " ist die Datenbank W:\\Quintaro\\Quintaro.mdb und wird nicht geschrieben.\n"
                             "Bitte nennen Sie für den Bericht eine andere Datei.\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("Möchten Sie"), std::string::npos);
  EXPECT_EQ(test::ReadFile(database()), before);
}

// The disk takes only part of the report: the old one stays, the partial
// new one is gone.
TEST_F(ReportFileTest, AReportThatCannotBeWrittenKeepsTheOldOne) {
  test::WriteFile(report(), "der alte Bericht");
  const test::RunOutcome outcome = run(1024);
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  EXPECT_NE(outcome.out.find("Der Bericht " + report() + " konnte nicht geschrieben werden: "), std::string::npos)
      << outcome.out;
  EXPECT_EQ(test::ReadFile(report()), "der alte Bericht");
  EXPECT_EQ(reportFolder(), (std::vector<std::string>{"bericht.html", "tarif.txt"}));
}

}  // namespace
}  // namespace tu
