// The practice database on the test server, through the program as a black
// box: the server's own end of a session, other sessions that come and go
// around the open, a second unattended run, the backup that cannot be made.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/dates.h"
#include "os/env.h"
#include "tests/other_client.h"
#include "tests/program_run.h"
#include "tests/server/pg_cluster.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPrompt = "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen";
constexpr const char* kQuestion = "einspielen)?";

const std::string kYear = std::to_string(Today().year);

const char* kRows =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
    "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');";

class ServerSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(database(), kRows, test::Engine::postgres);
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt",
                    "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
    fs::create_directories(temp_ / "cwd");
  }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::unique_ptr<test::ProgramRun> start(const std::vector<std::string>& args) const {
    return std::make_unique<test::ProgramRun>(
        args, std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, temp_ / "cwd");
  }
  // The name of the server database behind the connection file.
  std::string databaseName() const { return test::DatabaseOf(test::ConnectionOf(database())); }
  std::string imported() const {
    return test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5");
  }

  test::TempDir temp_;
};

// The server ends an idle session itself (SQLSTATE 57P05) while the
// question waits: the connection is lost, not a statement failed.
TEST_F(ServerSessions, ASessionTheServerEndsIsALostConnection) {
  test::WriteFile(database(), test::ConnectionOf(database()) + " options='-c idle_session_timeout=300'\n");
  auto run = start({"--console"});
  ASSERT_TRUE(run->waitForOutput(kQuestion, 30s)) << run->out();
  std::this_thread::sleep_for(1s);
  run->write("j\n");
  run->closeInput();
  const test::RunOutcome outcome = run->wait(30s);
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  EXPECT_NE(outcome.out.find("Laufzeitfehler 3010: "), std::string::npos) << outcome.out;
  EXPECT_EQ(imported(), "0");
}

// A client that connects while the question waits and reads a table: the
// file's begin finds the table held. That is a database held by another
// program, as at the open: the request to close the practice program, and
// OK once the client has gone imports the file.
TEST_F(ServerSessions, ASessionThatComesWhileTheQuestionWaitsGetsTheCloseRequest) {
  auto run = start({"--console"});
  ASSERT_TRUE(run->waitForOutput(kQuestion, 30s)) << run->out();
  test::OtherClient other(database(), test::OtherClient::Hold::readTransaction);
  run->write("j\n");
  ASSERT_TRUE(run->waitForOutput(kPrompt, 30s)) << run->out();
  other.release();
  run->write("o\no\n");
  const test::RunOutcome outcome = run->wait(30s);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(test::Occurrences(outcome.out, kPrompt), 1) << outcome.out;
  EXPECT_EQ(test::Occurrences(outcome.out, kQuestion), 1) << outcome.out;
  EXPECT_NE(outcome.out.find("Fertig!"), std::string::npos) << outcome.out;
  EXPECT_EQ(imported(), "1");
}

// Unattended, a table that stays held at the file's begin: five tries,
// then the database is left out with status 3. (The session holding it
// calls itself tarifupdate, so that the open lets it pass and the begin
// meets it every time.)
TEST_F(ServerSessions, ATableHeldAtTheBeginIsLeftOutAfterFiveTries) {
  test::WriteFile(temp_ / "andere.mdb", test::ConnectionOf(database()) + " application_name=tarifupdate\n");
  test::OtherClient other(temp_ / "andere.mdb", test::OtherClient::Hold::readTransaction);
  const test::RunOutcome outcome = start({"--console", "--yes"})->wait(60s);
  other.release();
  EXPECT_EQ(outcome.status, 3) << outcome.out;
  EXPECT_EQ(test::Occurrences(outcome.out, kPrompt), 6) << outcome.out;
  EXPECT_EQ(test::Occurrences(outcome.out, kQuestion), 1) << outcome.out;
  EXPECT_EQ(outcome.err,
            "tarifupdate: nicht eingespielt in W:\\Quintaro\\Quintaro.mdb: tarif.txt (Die Datenbank "
            "W:\\Quintaro\\Quintaro.mdb wird von einem anderen Programm verwendet.)\n");
  EXPECT_EQ(imported(), "0");
}

// A role that may write the practice tables and owns the old backup, but
// may not create tables: neither what the way back keeps nor a new backup
// could be made. The file is not imported, the old backup is still there,
// and the box and the report say why.
TEST_F(ServerSessions, NoImportWithoutItsBackup) {
  test::TestServer().exec("CREATE TABLE tarifealt AS SELECT * FROM tarife;"
                          "DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'ohne_create')"
                          " THEN CREATE ROLE ohne_create LOGIN; END IF; END$$;"
                          "ALTER TABLE tarifealt OWNER TO ohne_create;"
                          "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO ohne_create;",
                          databaseName());
  test::ConnectAs(database(), "ohne_create");
  const std::vector<std::string> before = test::DumpDatabase(database());
  const test::RunOutcome outcome = test::RunToEnd(
      {"--console", "--yes", "--report", temp_ / "bericht.json"},
      {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, "", temp_ / "cwd");
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  const std::string cause =
      "Die Sicherung für die Rücknahme (Tabelle Tarifupdate) kann nicht angelegt werden, ohne sie wird die Datei "
      "nicht eingespielt: Die Anweisung ist fehlgeschlagen: permission denied for schema public";
  EXPECT_NE(outcome.out.find("Laufzeitfehler 3001: " + cause), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("Die Datei tarif.txt wurde nicht eingespielt"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("Fertig!"), std::string::npos);
  EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(database())), "");
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM tarifealt"), "1");
  EXPECT_NE(test::ReadFile(temp_ / "bericht.json").find(cause), std::string::npos);
}

// A table of the database that the import never touches and that the role
// may not write: the file's transaction does not lock it, and the import
// goes through.
TEST_F(ServerSessions, ATableTheImportDoesNotUseIsNotLocked) {
  test::TestServer().exec("CREATE TABLE audit_admin (x int)", databaseName());
  const test::RunOutcome outcome = test::RunToEnd(
      {"--console", "--yes"}, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, "", temp_ / "cwd");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_NE(outcome.out.find("Fertig!"), std::string::npos) << outcome.out;
  EXPECT_EQ(imported(), "1");
}

// Two unattended runs started together on one database, many times: one of
// them always imports the file (the other after it, or it gives up after
// its five tries), never both give up. Pairs on databases of their own run
// side by side.
TEST(ServerPairs, TwoUnattendedRunsNeverShutEachOtherOut) {
  constexpr int kPairs = 20, kSideBySide = 5;
  struct Drive {
    test::TempDir temp;
    std::string database() const { return temp / "W/Quintaro/Quintaro.mdb"; }
    std::unique_ptr<test::ProgramRun> start() const {
      return std::make_unique<test::ProgramRun>(
          std::vector<std::string>{"--console", "--yes"},
          std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"}, temp / "cwd");
    }
  };
  std::vector<Drive> drives(kSideBySide);
  for (Drive& drive : drives) {
    test::CreatePracticeDatabase(drive.database(), kRows, test::Engine::postgres);
    test::WriteFile(drive.temp / "W/Quintaro/Updates/tarif.txt",
                    "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
    fs::create_directories(drive.temp / "cwd");
  }
  for (int round = 0; round < kPairs / kSideBySide; ++round) {
    std::vector<std::unique_ptr<test::ProgramRun>> runs;
    for (const Drive& drive : drives) {
      runs.push_back(drive.start());
      runs.push_back(drive.start());
    }
    for (int pair = 0; pair < kSideBySide; ++pair) {
      SCOPED_TRACE("pair " + std::to_string(round * kSideBySide + pair + 1));
      const test::RunOutcome first = runs[2 * pair]->wait(60s), second = runs[2 * pair + 1]->wait(60s);
      for (const test::RunOutcome* outcome : {&first, &second})
        EXPECT_TRUE(outcome->status == 0 || outcome->status == 3) << outcome->out;
      EXPECT_GE(test::Occurrences(first.out + second.out, "Fertig!"), 1) << first.out << "\n----\n" << second.out;
      EXPECT_EQ(test::QueryValue(drives[pair].database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5"), "1");
    }
  }
}

}  // namespace
}  // namespace tu
