// Another process holds the practice database: the program asks for the
// practice program to be closed everywhere; Cancel leaves the database alone
// and goes on with the next one, OK once the other process has gone imports
// it, and an unattended run gives up after five tries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <tuple>

#include "base/dates.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/other_client.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Hold { readTransaction, exclusiveLock };

// A separate process that holds `path` open in a transaction until release().
class LockHolder {
 public:
  LockHolder(const std::string& path, Hold hold) {
    int ready[2], release[2];
    // Close-on-exec, so that the program under test holds no end of them.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(ready[0]), close(release[1]);
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(1);
      const char* sql = hold == Hold::readTransaction ? "BEGIN; SELECT count(*) FROM Kassen;" : "BEGIN EXCLUSIVE;";
      if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) _exit(1);
      char byte = 'x';
      if (::write(ready[1], &byte, 1) != 1) _exit(1);
      while (read(release[0], &byte, 1) > 0) {
      }
      _exit(0);  // the lock goes with the process
    }
    close(ready[1]), close(release[0]);
    release_ = release[1];
    char byte = 0;
    const bool locked = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!locked) throw std::runtime_error("the other process could not lock " + path);
  }
  ~LockHolder() { release(); }

  void release() {
    if (pid_ <= 0) return;
    close(release_);
    // It ends at once; should anything keep it, the test must not hang.
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

constexpr const char* kPrompt = "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen";
// A database left out on Cancel, in its tarifupdate.log.
constexpr const char* kSkipped =
    "  Ergebnis: übersprungen: Die Datenbank W:\\Quintaro\\Quintaro.mdb wird von einem anderen Programm verwendet. "
    "Auf die Bitte, Quintaro auf allen Arbeitsplätzen zu schließen, wurde Abbrechen gewählt.\r\n";
const char* kRows =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
    "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');";

// On SQLite another process holds the file; on the server another session
// is connected to the database (and holds it as `Hold` says).
class LocksTest : public ::testing::TestWithParam<std::tuple<test::Engine, Hold>> {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(quintaro(), kRows, engine());
    test::CreatePracticeDatabase(bolu(), kRows, engine());
    const std::string year = std::to_string(Today().year);
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt",
                    "DATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
    fs::create_directories(temp_ / "cwd");
  }
  std::string quintaro() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string bolu() const { return temp_ / "W/QuintaroBOLU/QuintaroBOLU.mdb"; }
  std::unique_ptr<test::ProgramRun> start(std::vector<std::string> args) const {
    return std::make_unique<test::ProgramRun>(
        args, std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, temp_ / "cwd");
  }
  test::Engine engine() const { return std::get<0>(GetParam()); }
  Hold hold() const { return std::get<1>(GetParam()); }
  struct Holder {
    std::unique_ptr<LockHolder> process;
    std::unique_ptr<test::OtherClient> session;
    void release() {
      if (process) process->release();
      if (session) session->release();
    }
  };
  Holder holdQuintaro(Hold how) const {
    Holder holder;
    if (engine() == test::Engine::sqlite) {
      holder.process = std::make_unique<LockHolder>(quintaro(), how);
    } else {
      holder.session = std::make_unique<test::OtherClient>(
          quintaro(), how == Hold::readTransaction ? test::OtherClient::Hold::readTransaction
                                                   : test::OtherClient::Hold::exclusiveLock);
    }
    return holder;
  }
  std::string imported(const std::string& path) const {
    return test::QueryValue(path, "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5");
  }

  test::TempDir temp_;
};

TEST_P(LocksTest, CancelLeavesTheDatabaseAloneAndTheRunGoesOn) {
  const std::vector<std::string> before = test::DumpDatabase(quintaro());
  Holder other = holdQuintaro(hold());
  auto run = start({"--console"});
  // Cancel at the prompt; then the second database: Yes, and OK to "Fertig!".
  run->write("a\nj\no\n");
  const test::RunOutcome outcome = run->wait(60s);
  other.release();
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(test::Occurrences(outcome.out, kPrompt), 1) << outcome.out;
  EXPECT_NE(outcome.out.find("[Stopp] Tarifupdate\nBitte schließen"), std::string::npos);
  EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(quintaro())), "");
  EXPECT_EQ(imported(bolu()), "1");
  // The database left out has its block all the same, with the cause.
  const std::string log = test::ReadFile(temp_ / "W/Quintaro/tarifupdate.log");
  EXPECT_NE(log.find("\r\nDatenbank: W:\\Quintaro\\Quintaro.mdb\r\nDatei: tarif.txt\r\n" + std::string(kSkipped)),
            std::string::npos)
      << log;
}

TEST_P(LocksTest, OkOnceTheOtherProcessHasEndedImports) {
  Holder other = holdQuintaro(hold());
  auto run = start({"--console"});
  ASSERT_TRUE(run->waitForOutput(kPrompt, 30s)) << run->out();
  // Still held: the prompt comes again.
  run->write("o\n");
  ASSERT_TRUE(run->waitForOutput(kPrompt, 30s, 2)) << run->out();
  EXPECT_EQ(run->out().find("Möchten Sie"), std::string::npos) << "asked while the database is held";
  other.release();
  run->write("o\nj\no\nj\no\n");
  const test::RunOutcome outcome = run->wait(60s);
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(test::Occurrences(outcome.out, kPrompt), 2);
  EXPECT_EQ(test::Occurrences(outcome.out, "Fertig!"), 2);
  EXPECT_EQ(imported(quintaro()), "1");
  if (engine() == test::Engine::sqlite) {
    EXPECT_EQ(test::QueryValue(quintaro(), "PRAGMA integrity_check"), "ok");
  }
}

TEST_P(LocksTest, UnattendedGivesUpAfterFiveTriesWithoutAChange) {
  const std::vector<std::string> before = test::DumpDatabase(quintaro());
  Holder other = holdQuintaro(hold());
  const test::RunOutcome outcome = start({"--console", "--yes"})->wait(60s);
  other.release();
  // Not everything was imported: status 3, and stderr says what stayed out.
  ASSERT_EQ(outcome.status, 3) << outcome.out;
  EXPECT_EQ(outcome.err,
            "tarifupdate: nicht eingespielt in W:\\Quintaro\\Quintaro.mdb: tarif.txt (Die Datenbank "
            "W:\\Quintaro\\Quintaro.mdb wird von einem anderen Programm verwendet.)\n");
  // Five times OK, then Cancel.
  EXPECT_EQ(test::Occurrences(outcome.out, kPrompt), 6);
  EXPECT_EQ(test::Occurrences(outcome.out, "[O]K / [A]bbrechen: OK\n"), 5);
  EXPECT_EQ(test::Occurrences(outcome.out, "[O]K / [A]bbrechen: Abbrechen\n"), 1);
  EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(quintaro())), "");
  EXPECT_EQ(imported(bolu()), "1");
  EXPECT_NE(test::ReadFile(temp_ / "W/Quintaro/tarifupdate.log").find(kSkipped), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Holds, LocksTest,
                         ::testing::Combine(::testing::ValuesIn(test::kEngines),
                                            ::testing::Values(Hold::readTransaction, Hold::exclusiveLock)),
                         [](const auto& info) {
                           return test::NameOf(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == Hold::readTransaction ? "ReadTransaction"
                                                                                    : "ExclusiveLock");
                         });

// Two unattended runs started together on one SQLite file, each with a file
// of its own in its working directory, many times: both import. Where they
// shut each other out, their retries come at moments of their own, never
// again together. Pairs on files of their own run side by side.
TEST(SqlitePairs, TwoUnattendedRunsBothImport) {
  constexpr int kPairs = 100, kSideBySide = 25;
  const std::string year = std::to_string(Today().year);
  struct Drive {
    test::TempDir temp;
    std::string database() const { return temp / "W/Quintaro/Quintaro.mdb"; }
    std::unique_ptr<test::ProgramRun> start(const std::string& cwd) const {
      return std::make_unique<test::ProgramRun>(
          std::vector<std::string>{"--console", "--yes"},
          std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"}, temp / cwd);
    }
    std::string imported(int leistungNr) const {
      return test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE LeistungNr = " +
                                              std::to_string(leistungNr) + " AND KassePreis = 12.5");
    }
  };
  std::vector<Drive> drives(kSideBySide);
  for (Drive& drive : drives) {
    for (const int leistungNr : {7, 8}) {
      test::WriteFile(drive.temp / ("cwd" + std::to_string(leistungNr) + "/tarif.txt"),
                      "DATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT\tAA\r\n" +
                          std::to_string(leistungNr) + "\t12,50 €\r\n");
    }
  }
  for (int round = 0; round < kPairs / kSideBySide; ++round) {
    std::vector<std::unique_ptr<test::ProgramRun>> runs;
    for (Drive& drive : drives) {
      fs::remove(drive.database());
      test::CreatePracticeDatabase(drive.database(), kRows);
      runs.push_back(drive.start("cwd7"));
      runs.push_back(drive.start("cwd8"));
    }
    for (int pair = 0; pair < kSideBySide; ++pair) {
      SCOPED_TRACE("pair " + std::to_string(round * kSideBySide + pair + 1));
      const test::RunOutcome first = runs[2 * pair]->wait(60s), second = runs[2 * pair + 1]->wait(60s);
      EXPECT_EQ(first.status, 0) << first.out << first.err;
      EXPECT_EQ(second.status, 0) << second.out << second.err;
      EXPECT_EQ(drives[pair].imported(7), "1") << first.out << "\n----\n" << second.out;
      EXPECT_EQ(drives[pair].imported(8), "1") << first.out << "\n----\n" << second.out;
    }
  }
}

}  // namespace
}  // namespace tu
