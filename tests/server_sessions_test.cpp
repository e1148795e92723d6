// The practice database on the test server, through the program as a black
// box: the server's own end of a session, other sessions that come and go
// around the open, a second unattended run, the backup that cannot be made.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dates.h"
#include "tests/other_client.h"
#include "tests/pg_cluster.h"
#include "tests/program_run.h"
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

}  // namespace
}  // namespace tu
