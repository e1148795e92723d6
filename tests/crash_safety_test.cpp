// The program killed (SIGKILL) at many moments of a file's import: the
// practice database stays whole and holds what it held before the file, and
// a later run imports the file completely.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "base/dates.h"
#include "tests/engines.h"
#include "tests/large_practice.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CrashSafetyTest : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(pristine(), test::LargePractice());
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", test::LargeTariffFile());
    fs::create_directories(temp_ / "cwd");
  }

  std::string pristine() const { return temp_ / "pristine.mdb"; }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  void restore() const {
    fs::remove(database() + "-journal");
    fs::copy_file(pristine(), database(), fs::copy_options::overwrite_existing);
    test::MoveToEngine(database(), GetParam());
  }
  void expectWhole(const std::string& moment) const {
    // Opening it through SQLite rolls a hot journal back first.
    if (GetParam() == test::Engine::sqlite) {
      ASSERT_EQ(test::QueryValue(database(), "PRAGMA integrity_check"), "ok") << moment;
    }
  }
  std::unique_ptr<test::ProgramRun> start() const {
    return std::make_unique<test::ProgramRun>(
        std::vector<std::string>{"--console", "--yes"},
        std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, temp_ / "cwd");
  }

  test::TempDir temp_;
};

TEST_P(CrashSafetyTest, AKilledImportLeavesTheDatabaseAsBeforeTheFileAndTheNextRunCompletesIt) {
  restore();
  const std::vector<std::string> before = test::DumpDatabase(database());

  // The import without interruption: what a complete run leaves, and how
  // long it takes.
  restore();
  const auto started = std::chrono::steady_clock::now();
  test::RunOutcome complete = start()->wait(300s);
  const auto runTime = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(complete.status, 0) << complete.out.substr(complete.out.size() > 2000 ? complete.out.size() - 2000 : 0);
  ASSERT_NE(complete.out.find("Fertig!"), std::string::npos);

  const std::vector<std::string> imported = test::WithoutStoredTimes(test::DumpDatabase(database()));
  ASSERT_NE(test::DumpDifference(before, imported), "") << "the file changes nothing";

  // Killed at fixed fractions of that time, each run on the database the
  // last one left behind.
  restore();
  // The server's run takes several times as long: fewer kills land
  // throughout it as well.
  const int kKills = GetParam() == test::Engine::sqlite ? 24 : 8;
  bool killedInsideTheImport = false;
  for (int k = 1; k <= kKills; ++k) {
    auto run = start();
    std::this_thread::sleep_for(runTime * k / (kKills + 1));
    const test::RunOutcome killed = run->kill();
    const std::string moment = "kill " + std::to_string(k) + " of " + std::to_string(kKills);

    expectWhole(moment);
    const std::vector<std::string> after = test::WithoutStoredTimes(test::DumpDatabase(database()));
    const bool finished = killed.out.find("Fertig!") != std::string::npos;
    if (finished || test::DumpDifference(before, after) != "") {
      // Only a kill after the commit may leave the imported file.
      ASSERT_EQ(test::DumpDifference(imported, after), "") << moment;
      restore();
    } else {
      // A service line of the second pass was logged: the kill hit the
      // import itself, not the start or the end of the program.
      killedInsideTheImport = killedInsideTheImport || killed.out.find("\n1\t") != std::string::npos;
    }
  }
  EXPECT_TRUE(killedInsideTheImport) << "no kill landed inside the import";

  test::RunOutcome rerun = start()->wait(300s);
  ASSERT_EQ(rerun.status, 0);
  expectWhole("the run after the kills");
  EXPECT_EQ(test::DumpDifference(imported, test::WithoutStoredTimes(test::DumpDatabase(database()))), "");
}

TEST_P(CrashSafetyTest, AKilledUndoLeavesTheDatabaseAsBeforeOrAfterIt) {
  // The file stored in SQLite once; each undo starts from that database.
  const std::string stored = temp_ / "stored.mdb";
  fs::copy_file(pristine(), database(), fs::copy_options::overwrite_existing);
  ASSERT_EQ(start()->wait(300s).status, 0);
  fs::copy_file(database(), stored);
  const auto restoreStored = [&] {
    fs::remove(database() + "-journal");
    fs::copy_file(stored, database(), fs::copy_options::overwrite_existing);
    if (test::OnServer(GetParam())) test::MoveToServer(database(), GetParam());
  };
  const auto startUndo = [&] {
    return std::make_unique<test::ProgramRun>(
        std::vector<std::string>{"--console", "--yes", "--undo"},
        std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, temp_ / "cwd");
  };
  restoreStored();
  const std::vector<std::string> before = test::WithoutStoredTimes(test::DumpDatabase(database()));
  // A whole undo: how long it takes, and how long from its question to its
  // end (the rows put back and the commit).
  constexpr const char* kQuestion = "zurücknehmen?";
  auto calibration = startUndo();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(calibration->waitForOutput(kQuestion, 60s)) << calibration->out();
  const auto asked = std::chrono::steady_clock::now();
  const test::RunOutcome complete = calibration->wait(300s);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_EQ(complete.status, 0) << complete.out << complete.err;
  ASSERT_NE(complete.out.find("Fertig!"), std::string::npos) << complete.out;
  const std::vector<std::string> after = test::WithoutStoredTimes(test::DumpDatabase(database()));
  ASSERT_NE(test::DumpDifference(before, after), "") << "the undo changes nothing";

  // Killed at fractions of the whole run, then at fractions of the time
  // after the question; then, where the machine's pace let none of those
  // land while the rows were put back, at more moments after the question.
  const int kThroughout = 6, kAfterQuestion = GetParam() == test::Engine::sqlite ? 10 : 6, kMore = 24;
  bool killedWhileTakingBack = false;
  for (int k = 1; k <= kThroughout + kAfterQuestion + kMore; ++k) {
    if (k > kThroughout + kAfterQuestion && killedWhileTakingBack) break;
    restoreStored();
    auto run = startUndo();
    if (k <= kThroughout) {
      std::this_thread::sleep_for((ended - started) * k / (kThroughout + 1));
    } else {
      ASSERT_TRUE(run->waitForOutput(kQuestion, 60s)) << run->out();
      const int at = (k - kThroughout - 1) % kAfterQuestion + 1;
      std::this_thread::sleep_for((ended - asked) * at / (kAfterQuestion + 1));
    }
    const test::RunOutcome killed = run->kill();
    const std::string moment = "kill " + std::to_string(k);
    expectWhole(moment);
    const std::vector<std::string> left = test::WithoutStoredTimes(test::DumpDatabase(database()));
    if (test::DumpDifference(before, left) != "") {
      EXPECT_EQ(test::DumpDifference(after, left), "") << moment;
    }
    // Answered and not finished: the kill hit the transaction that puts the
    // rows back.
    killedWhileTakingBack = killedWhileTakingBack || (killed.out.find(kQuestion) != std::string::npos &&
                                                      killed.out.find("Fertig!") == std::string::npos);
  }
  EXPECT_TRUE(killedWhileTakingBack) << "no kill landed while the rows were put back";
}

INSTANTIATE_ON_ENGINES(CrashSafetyTest);

// The practice file as the file system shows it: its bytes, its
// modification time to the nanosecond, and the names in its folder.
struct FileState {
  std::string bytes;
  timespec modified{};
  std::set<std::string> folder;

  static FileState Of(const std::string& path) {
    FileState state;
    state.bytes = test::ReadFile(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) state.modified = info.st_mtim;
    // The run's log beside the database is the one file that every run
    // which tries a file appends to, a trial run too.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
      if (entry.path().filename() != "tarifupdate.log") state.folder.insert(entry.path().filename().string());
    return state;
  }
  // Empty when `other` is the same, else what differs.
  std::string difference(const FileState& other) const {
    std::string names;
    for (const std::string& name : other.folder) names += " " + name;
    if (folder != other.folder) return "the folder holds" + names;
    if (modified.tv_sec != other.modified.tv_sec || modified.tv_nsec != other.modified.tv_nsec)
      return "a new modification time";
    if (bytes != other.bytes) return "changed bytes";
    return "";
  }
};

// A trial run killed (SIGKILL) at many moments, on a database whose
// changes do not fit SQLite's page cache: the file, its modification time
// and its folder stay exactly as they were every time, and so they do
// after a trial run that ends.
TEST(TrialRunKilled, LeavesTheFileAndItsFolderAsTheyWere) {
  test::TempDir temp;
  const std::string database = temp / "W/Quintaro/Quintaro.mdb";
  // 150,000 treatments in all (6 MB): the pages the import changes far
  // outnumber those of SQLite's page cache.
  test::CreatePracticeDatabase(
      database, test::LargePractice() +
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 90000)"
                    " INSERT INTO Behandlungen (PatientNr, KasseNr, LeistungNr, Datum, GesamtPreis, KassenPreis,"
                    " DoppelterTarif, FlagGelöscht, Währung) SELECT i % 5000 + 1, i % 30 + 1, i % 120 + 1,"
                    " date('now', 'start of year', '+' || (i % 360) || ' days'), 1, 1, 0, i % 501 = 0, 'EUR' FROM n;");
  test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt", test::LargeTariffFile());
  fs::create_directories(temp / "cwd");
  const FileState before = FileState::Of(database);
  const auto start = [&] {
    return std::make_unique<test::ProgramRun>(
        std::vector<std::string>{"--console", "--yes", "--dry-run"},
        std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"}, temp / "cwd");
  };
  constexpr const char* kQuestion = "einspielen)?";
  constexpr const char* kFirstLine = "DATUM\t";  // logged once the preparation is done

  // A whole trial run: how long it takes, and how long its preparation
  // (housekeeping and indexes, the biggest statements) from the question
  // to the first line of the file.
  auto calibration = start();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(calibration->waitForOutput(kQuestion, 60s)) << calibration->out();
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(calibration->waitForOutput(kFirstLine, 60s)) << calibration->out();
  const auto preparation = std::chrono::steady_clock::now() - asked;
  const test::RunOutcome complete = calibration->wait(300s);
  const auto runTime = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(complete.status, 0) << complete.out.substr(complete.out.size() > 2000 ? complete.out.size() - 2000 : 0);
  ASSERT_NE(complete.out.find("Fertig!"), std::string::npos);
  EXPECT_EQ(before.difference(FileState::Of(database)), "") << "after the whole trial run";

  // Killed at fractions of the whole run, then at fractions of the
  // preparation after the question.
  constexpr int kThroughout = 8, kInPreparation = 6;
  bool killedInPreparation = false;
  for (int k = 1; k <= kThroughout + kInPreparation; ++k) {
    auto run = start();
    if (k <= kThroughout) {
      std::this_thread::sleep_for(runTime * k / (kThroughout + 1));
    } else {
      ASSERT_TRUE(run->waitForOutput(kQuestion, 60s)) << run->out();
      std::this_thread::sleep_for(preparation * (k - kThroughout) / (kInPreparation + 1));
    }
    const test::RunOutcome killed = run->kill();
    killedInPreparation = killedInPreparation || (killed.out.find(kQuestion) != std::string::npos &&
                                                  killed.out.find(kFirstLine) == std::string::npos);
    EXPECT_EQ(before.difference(FileState::Of(database)), "") << "kill " << k;
  }
  EXPECT_TRUE(killedInPreparation) << "no kill landed in the preparation";
}

// A run that crashed in the middle of a file left its journal beside the
// practice file. A trial run sees the database as the journal's rollback
// leaves it, and leaves both files as they were: the next real run rolls
// the journal back.
TEST(TrialRunKilled, AJournalACrashedRunLeftIsReadAndLeftAlone) {
  test::TempDir temp;
  const std::string database = temp / "W/Quintaro/Quintaro.mdb";
  test::CreatePracticeDatabase(database, test::LargePractice());
  test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt", test::LargeTariffFile());
  fs::create_directories(temp / "cwd");
  const auto trialReport = [&] {
    const test::RunOutcome outcome = test::RunToEnd(
        {"--console", "--yes", "--dry-run", "--report", temp / "bericht.json"},
        {"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"}, "", temp / "cwd", 120s);
    EXPECT_EQ(outcome.status, 0) << outcome.out.substr(outcome.out.size() > 2000 ? outcome.out.size() - 2000 : 0);
    std::string report = test::ReadFile(temp / "bericht.json");
    report.erase(0, report.find("\"files\""));  // the time of the run differs
    return report;
  };
  const std::string expected = trialReport();

  // The crashed run: its changes far exceed its cache, so that they reach
  // the file, and it ends without a rollback.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) _exit(1);
    sqlite3_exec(db, "PRAGMA cache_size = 10; BEGIN; UPDATE Tarife SET KassePreis = 99;"
                     "UPDATE Behandlungen SET GesamtPreis = 99;", nullptr, nullptr, nullptr);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(database + "-journal"));
  const FileState before = FileState::Of(database), journal = FileState::Of(database + "-journal");

  EXPECT_EQ(trialReport(), expected);
  EXPECT_EQ(before.difference(FileState::Of(database)), "");
  EXPECT_EQ(journal.difference(FileState::Of(database + "-journal")), "");
}

}  // namespace
}  // namespace tu
