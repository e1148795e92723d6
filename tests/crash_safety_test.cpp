// The program killed (SIGKILL) at many moments of a file's import: the
// practice database stays whole and holds what it held before the file, and
// a later run imports the file completely.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/dates.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kKassen = 30;
constexpr int kServices = 120;
constexpr int kGroupSize = 5;  // Kassen per column group: 12 groups
constexpr int kTreatments = 60000;

// A practice with many Kassen, a tariff history for every Kasse and service
// (some surcharges still in schilling), many unbilled treatments of this
// year and records marked deleted for the housekeeping.
std::string LargePractice() {
  const std::string year = std::to_string(Today().year);
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kKassen) +
         ") INSERT INTO Kassen (KasseNr, Kuerzel, Name) SELECT i, 'K' || i, 'Kasse ' || i FROM n;"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(kServices) +
         ") INSERT INTO Leistungen SELECT i, 'Leistung ' || i FROM n;"
         "INSERT INTO Tarife SELECT k.KasseNr, l.LeistungNr, '2005-01-01', 10 + l.LeistungNr / 100.0, 0,"
         " l.LeistungNr % 7, 0, CASE WHEN l.LeistungNr % 5 = 0 THEN 'ATS' ELSE 'EUR' END FROM Kassen k, Leistungen l;"
         "INSERT INTO Einstellungen VALUES ('Laufnummer', '17'), ('Praxis', 'X');"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
         " INSERT INTO Patienten SELECT i, 'Patient ' || i, i % " +
         std::to_string(kKassen) + " + 1, i % 97 = 0 FROM n;" +
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
         " INSERT INTO Wartezimmer SELECT i, '" +
         year + "-01-02 08:00', i % 50 = 0 FROM n;" +
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kTreatments) +
         ") INSERT INTO Behandlungen (PatientNr, KasseNr, LeistungNr, Datum, GesamtPreis, KassenPreis,"
         " DoppelterTarif, FlagGelöscht, Währung)"
         " SELECT i % 5000 + 1, i % " +
         std::to_string(kKassen) + " + 1, i % " + std::to_string(kServices) + " + 1, date('" + year +
         "-01-01', '+' || (i % 360) || ' days'), 1, 1, i % 11 = 0, i % 997 = 0, 'EUR' FROM n;";
}

// A GESAMT file of this year with one column per group of kGroupSize Kassen
// and a line for every service.
std::string LargeTariffFile() {
  const std::string year = std::to_string(Today().year);
  std::string text = "DATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT";
  for (int first = 1; first <= kKassen; first += kGroupSize) {
    text += "\t";
    for (int k = first; k < first + kGroupSize; ++k) text += (k == first ? "K" : ",K") + std::to_string(k);
  }
  text += "\r\n";
  for (int service = 1; service <= kServices; ++service) {
    text += std::to_string(service);
    for (int group = 0; group < kKassen / kGroupSize; ++group) {
      text += "\t" + std::to_string(20 + service % 50) + "," + std::to_string(10 + group) + " €";
    }
    text += "\r\n";
  }
  return text;
}

// On SQLite a hot journal is left behind; on the server the killed
// program's session ends with its transaction.
class CrashSafetyTest : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(pristine(), LargePractice());
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", LargeTariffFile());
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

INSTANTIATE_ON_BOTH_ENGINES(CrashSafetyTest);

}  // namespace
}  // namespace tu
