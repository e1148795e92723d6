// The program killed (SIGKILL) at many moments of a file's import: the
// practice database stays whole and holds what it held before the file, and
// a later run imports the file completely.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/dates.h"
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
    if (GetParam() == test::Engine::postgres) test::MoveToServer(database());
  }
  void expectWhole(const std::string& moment) const {
    // Opening it through SQLite rolls a hot journal back first.
    if (GetParam() == test::Engine::sqlite)
      ASSERT_EQ(test::QueryValue(database(), "PRAGMA integrity_check"), "ok") << moment;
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

  const std::vector<std::string> imported = test::DumpDatabase(database());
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
    const std::vector<std::string> after = test::DumpDatabase(database());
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
  EXPECT_EQ(test::DumpDifference(imported, test::DumpDatabase(database())), "");
}

INSTANTIATE_ON_ENGINES(CrashSafetyTest);

}  // namespace
}  // namespace tu
