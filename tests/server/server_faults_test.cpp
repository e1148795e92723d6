// The practice database on a server that goes away under the program, that
// refuses the connection, or that is asked with a wrong password: the file
// that was being imported is left out completely, the next run imports it,
// and the password of the connection file appears in no output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/large_practice.h"
#include "tests/program_run.h"
#include "tests/server/pg_cluster.h"
#include "tests/test_support.h"
#include "tools/practice_copy.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PgCluster;

constexpr const char* kPrompt = "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen";

// A drive W: whose practice database lies on a server of its own (it is
// stopped), owned by the role that logs in with a password; the connection
// file holds the password.
class ServerFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp_ / "cwd");
    test::CreatePracticeDatabase(temp_ / "practice.mdb", test::LargePractice());
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", test::LargeTariffFile());
    connectionFile_ = serverDatabase(temp_ / "W/Quintaro/Quintaro.mdb", PgCluster::kPassword);
  }

  // A fresh copy of the practice on the server; writes the connection file
  // with `password` at `path` and returns its text.
  std::string serverDatabase(const std::string& path, const std::string& password) {
    const std::string conninfo = cluster_.conninfo(cluster_.createDatabase(PgCluster::kPasswordUser),
                                                   PgCluster::kPasswordUser) +
                                 " password=" + PgCluster::kPassword;
    tools::CopyToServer(temp_ / "practice.mdb", conninfo, tools::Names::folded);
    const std::string text = conninfo.substr(0, conninfo.find(" password=")) + " password=" + password + "\n";
    test::WriteFile(path, text);
    return text;
  }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::unique_ptr<test::ProgramRun> start() const {
    return std::make_unique<test::ProgramRun>(
        std::vector<std::string>{"--console", "--yes"},
        std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS",
                                 "TARIFUPDATE_SQL_TRACE=" + (temp_ / "trace.sql")},
        temp_ / "cwd");
  }
  // Everything the program wrote: stdout, stderr and the statement trace.
  std::string outputs(const test::RunOutcome& outcome) const {
    return outcome.out + outcome.err + test::ReadFile(temp_ / "trace.sql");
  }
  // The rows a complete import of the file leaves, on a copy of its own.
  std::vector<std::string> completeImport() {
    test::TempDir other;
    fs::create_directories(other.path() / "cwd");
    const std::string path = other / "W/Quintaro/Quintaro.mdb";
    serverDatabase(path, PgCluster::kPassword);
    test::WriteFile(other / "W/Quintaro/Updates/tarif.txt", test::LargeTariffFile());
    const test::RunOutcome outcome = test::RunToEnd(
        {"--console", "--yes"}, {"TARIFUPDATE_DRIVE_W=" + (other / "W"), "COMPUTERNAME=PRAXIS"}, "", other / "cwd",
        300s);
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    return test::WithoutStoredTimes(test::DumpDatabase(path));
  }

  test::TempDir temp_;
  PgCluster cluster_;
  std::string connectionFile_;
};

class ServerStoppedMidImport : public ServerFaults, public ::testing::WithParamInterface<std::string> {};

TEST_P(ServerStoppedMidImport, LeavesTheFileOutAndTheNextRunImportsIt) {
  const std::vector<std::string> before = test::WithoutStoredTimes(test::DumpDatabase(database()));
  const std::vector<std::string> imported = completeImport();
  ASSERT_NE(test::DumpDifference(before, imported), "");

  auto run = start();
  // A service line of the second pass: the file's transaction is at work.
  ASSERT_TRUE(run->waitForOutput("\n60\t", 120s, 1)) << run->out();
  cluster_.stop(GetParam());
  const test::RunOutcome stopped = run->wait(60s);
  EXPECT_EQ(stopped.status, 1) << stopped.out;
  EXPECT_NE(stopped.out.find("[Stopp] Tarifupdate\nLaufzeitfehler 3010: "), std::string::npos) << stopped.out;
  EXPECT_EQ(stopped.out.find("Fertig!"), std::string::npos);
  EXPECT_EQ(outputs(stopped).find(PgCluster::kPassword), std::string::npos);

  cluster_.start();
  EXPECT_EQ(test::DumpDifference(before, test::WithoutStoredTimes(test::DumpDatabase(database()))), "");
  const test::RunOutcome rerun = start()->wait(300s);
  EXPECT_EQ(rerun.status, 0) << rerun.out;
  EXPECT_EQ(test::DumpDifference(imported, test::WithoutStoredTimes(test::DumpDatabase(database()))), "");
  EXPECT_EQ(outputs(rerun).find(PgCluster::kPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shutdown, ServerStoppedMidImport, ::testing::Values("fast", "immediate"),
                         [](const auto& info) { return info.param == "fast" ? "Fast" : "Immediate"; });

// No server, and a wrong password: no retry fixes them, so a box names the
// cause instead of the prompt to close the practice program; unattended
// the database is left out at once, and it is left as it was.
TEST_F(ServerFaults, ARefusedConnectionAndAWrongPasswordAreNamedAndChangeNothing) {
  const std::vector<std::string> before = test::WithoutStoredTimes(test::DumpDatabase(database()));
  const std::string wrong = "Falsch-" + std::string(PgCluster::kPassword);
  struct Case {
    std::string label;
    std::function<void()> arrange, restore;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"no server", [&] { cluster_.stop("fast"); }, [&] { cluster_.start(); },
       "Der Datenbankserver für W:\\Quintaro\\Quintaro.mdb ist nicht erreichbar."},
      {"wrong password", [&] { test::WriteFile(database(), connectionFile_.substr(0, connectionFile_.find(" password=")) +
                                                               " password=" + wrong + "\n"); },
       [&] { test::WriteFile(database(), connectionFile_); },
       "Der Datenbankserver hat die Anmeldung für W:\\Quintaro\\Quintaro.mdb abgelehnt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.arrange();
    const test::RunOutcome outcome = start()->wait(60s);
    c.restore();
    EXPECT_EQ(outcome.status, 3) << outcome.out;
    EXPECT_EQ(test::Occurrences(outcome.out, kPrompt), 0) << outcome.out;
    EXPECT_NE(outcome.out.find("[Stopp] Tarifupdate\n" + c.cause + "\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Fertig!"), std::string::npos);
    EXPECT_EQ(outputs(outcome).find(PgCluster::kPassword), std::string::npos) << outputs(outcome);
    EXPECT_EQ(test::DumpDifference(before, test::WithoutStoredTimes(test::DumpDatabase(database()))), "");
  }
}

}  // namespace
}  // namespace tu
