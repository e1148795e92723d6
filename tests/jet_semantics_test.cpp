// What the import's statements mean on a practice database, as the original
// engine means them, seen through the program: a database and a tariff file
// in, an unattended console run, the rows and bytes it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dates.h"
#include "tests/program_run.h"
#include "tests/engines.h"
#include "tests/test_support.h"

namespace tu {
namespace {

class JetSemantics : public ::testing::Test {
 protected:
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string year() const { return std::to_string(Today().year); }

  // Service 7 of Kasse AA at 12.50 EUR for the whole of this year.
  void writeTariffFile(const std::string& amount = "12,50 €") {
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt",
                    "DATUM\t1.1." + year() + "\t31.12." + year() + "\r\nGESAMT\tAA\r\n7\t" + amount + "\r\n");
  }
  test::RunOutcome run(const std::string& input = "") {
    std::filesystem::create_directories(temp_.path() / "cwd");
    return test::RunToEnd({"--console", "--yes"}, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"},
                          input, temp_ / "cwd");
  }

  test::TempDir temp_;
};

// On both engines.
class JetSemanticsOnEngines : public JetSemantics, public ::testing::WithParamInterface<test::Engine> {};

// A schilling surcharge is one whatever the case of its currency mark; the
// new euro row then takes the converted surcharge.
TEST_P(JetSemanticsOnEngines, TextIsComparedWithoutRegardToCase) {
  test::CreatePracticeDatabase(database(),
                               "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
                               "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 5, 0, 'eur'),"
                               " (1, 7, '2006-01-01', 10, 0, 13.7603, 0, 'Ats'),"
                               " (1, 7, '2007-01-01', 10, 0, 137.603, 0, 'ats');",
                               GetParam());
  writeTariffFile();
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(test::Query(database(), "SELECT GiltAb, AufschlagPreis, Währung FROM Tarife ORDER BY GiltAb"),
            (std::vector<std::string>{"2005-01-01|5|eur", "2006-01-01|1|EUR", "2007-01-01|10|EUR",
                                      year() + "-01-01|10|EUR"}));
}

// A trigger that ends the repricing statement half-way with FAIL: the rows
// it changed before are taken back, the box names the error, the run goes
// on and commits the rest of the file.
TEST_F(JetSemantics, AFailingStatementLeavesNoPartialChange) {
  test::CreatePracticeDatabase(
      database(),
      "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
      "INSERT INTO Behandlungen (BehandlungNr, KasseNr, LeistungNr, Datum, Währung) VALUES"
      " (1, 1, 7, '" + year() + "-03-01', 'ATS'), (2, 1, 7, '" + year() + "-03-02', 'ATS');"
      "CREATE TRIGGER Sperre BEFORE UPDATE ON Behandlungen WHEN NEW.BehandlungNr = 2"
      " BEGIN SELECT RAISE(FAIL, 'gesperrt'); END;");
  writeTariffFile();
  const test::RunOutcome result = run();
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("[Info] Tarifupdate\n3019\n"), std::string::npos) << result.out;
  EXPECT_EQ(test::Query(database(), "SELECT BehandlungNr, GesamtPreis, Währung FROM Behandlungen ORDER BY 1"),
            (std::vector<std::string>{"1|NULL|ATS", "2|NULL|ATS"}));
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE GiltAb = '" + year() + "-01-01'"), "1");
}

// A patient whose treatments remain stays, even when it is marked deleted:
// the housekeeping step fails, changes nothing and is skipped, and the file
// is imported.
TEST_P(JetSemanticsOnEngines, DeclaredRelationsHold) {
  std::string schema = test::ReadFile(TARIFUPDATE_SCHEMA);
  const std::string column = "  PatientNr        INTEGER,";
  ASSERT_NE(schema.find(column), std::string::npos);
  schema.replace(schema.find(column), column.size(), "  PatientNr        INTEGER REFERENCES Patienten(PatientNr),");
  std::filesystem::create_directories(temp_.path() / "W/Quintaro");
  test::Exec(database(), schema +
                             "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
                             "INSERT INTO Patienten VALUES (1, 'Meier', 1, 1), (2, 'Huber', 1, 1), (3, 'Gruber', 1, 0);"
                             "INSERT INTO Behandlungen (BehandlungNr, PatientNr, KasseNr, LeistungNr, Datum)"
                             " VALUES (1, 1, 1, 8, '2001-01-01');");
  if (GetParam() == test::Engine::postgres) test::MoveToServer(database());
  writeTariffFile();
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(test::Query(database(), "SELECT PatientNr FROM Patienten ORDER BY 1"),
            (std::vector<std::string>{"1", "2", "3"}));
  if (GetParam() == test::Engine::sqlite)
    EXPECT_EQ(test::Query(database(), "PRAGMA foreign_key_check"), std::vector<std::string>{});
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife"), "1");
}

INSTANTIATE_ON_ENGINES(JetSemanticsOnEngines);

// A history row dated the period's first day at 10:00 comes after that day:
// it is passed over and a row dated the first day itself is added. Midnight
// is the day itself: that row is updated in place.
TEST_F(JetSemantics, HistoryDatesKeepTheirTimeOfDay) {
  test::CreatePracticeDatabase(database(),
                               "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB');"
                               "INSERT INTO Tarife VALUES (1, 7, '" + year() + "-01-01 10:00', 9, 0, 2, 0, 'EUR'),"
                               " (2, 7, '" + year() + "-01-01 00:00:00', 9, 0, 3, 0, 'EUR');");
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt",
                  "DATUM\t1.1." + year() + "\t31.12." + year() + "\r\nGESAMT\tAA\tBB\r\n7\t12,50 €\t13 €\r\n");
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(test::Query(database(), "SELECT KasseNr, GiltAb, KassePreis FROM Tarife ORDER BY KasseNr, GiltAb"),
            (std::vector<std::string>{"1|" + year() + "-01-01|12.5", "1|" + year() + "-01-01 10:00|9",
                                      "2|" + year() + "-01-01 00:00:00|13"}));
}

// A file at a database path that is no SQLite database, an empty one
// included, is never written: the open fails like any other, the user is
// asked to close the practice program, and Cancel leaves the file as it was.
TEST_F(JetSemantics, AFileThatIsNoDatabaseIsNeverWritten) {
  for (const std::string& bytes : {std::string(), std::string("Quintaro\r\nkeine Datenbank\r\n"),
                                   std::string("SQLite format 2\0xx", 18)}) {
    SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
    test::WriteFile(database(), bytes);
    writeTariffFile();
    std::filesystem::create_directories(temp_.path() / "cwd");
    const test::RunOutcome result =
        test::RunToEnd({"--console"}, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, "a\n",
                       temp_ / "cwd");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("[Stopp] Tarifupdate\nBitte schließen Sie Quintaro auf allen Arbeitsplätzen"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(test::ReadFile(database()), bytes);
  }
}

}  // namespace
}  // namespace tu
