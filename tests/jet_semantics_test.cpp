// What the import's statements mean on a practice database, as the original
// engine means them, seen through the program: a database and a tariff file
// in, an unattended console run, the rows and bytes it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/dates.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/program_run.h"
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
// is imported. A relation that cascades takes the patient's treatments with
// it, on the server copy as in SQLite.
TEST_P(JetSemanticsOnEngines, DeclaredRelationsHold) {
  const struct {
    std::string references;
    std::vector<std::string> patients;
    std::string treatments;
  } cases[] = {
      {"REFERENCES Patienten(PatientNr)", {"1", "2", "3"}, "1"},
      {"REFERENCES Patienten(PatientNr) ON DELETE CASCADE", {"3"}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.references);
    test::TempDir temp;
    const std::string path = temp / "W/Quintaro/Quintaro.mdb";
    std::string schema = test::ReadFile(TARIFUPDATE_SCHEMA);
    const std::string column = "  PatientNr        INTEGER,";
    ASSERT_NE(schema.find(column), std::string::npos);
    schema.replace(schema.find(column), column.size(), "  PatientNr        INTEGER " + c.references + ",");
    std::filesystem::create_directories(temp.path() / "W/Quintaro");
    test::Exec(path, schema +
                         "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
                         "INSERT INTO Patienten VALUES (1, 'Meier', 1, 1), (2, 'Huber', 1, 1), (3, 'Gruber', 1, 0);"
                         "INSERT INTO Behandlungen (BehandlungNr, PatientNr, KasseNr, LeistungNr, Datum)"
                         " VALUES (1, 1, 1, 8, '2001-01-01');");
    test::MoveToEngine(path, GetParam());
    test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt",
                    "DATUM\t1.1." + year() + "\t31.12." + year() + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
    std::filesystem::create_directories(temp.path() / "cwd");
    ASSERT_EQ(test::RunToEnd({"--console", "--yes"}, {"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"},
                             "", temp / "cwd")
                  .status,
              0);
    EXPECT_EQ(test::Query(path, "SELECT PatientNr FROM Patienten ORDER BY 1"), c.patients);
    EXPECT_EQ(test::QueryValue(path, "SELECT count(*) FROM Behandlungen"), c.treatments);
    if (GetParam() == test::Engine::sqlite) {
      EXPECT_EQ(test::Query(path, "PRAGMA foreign_key_check"), std::vector<std::string>{});
    }
    EXPECT_EQ(test::QueryValue(path, "SELECT count(*) FROM Tarife"), "1");
  }
}

// What the same practice database and tariff file give on every engine:
// the rows, what the console shows and what the report says.
TEST_P(JetSemanticsOnEngines, TheSameFileGivesTheSameRowsOnEveryEngine) {
  const std::string y = year(), lastYear = std::to_string(Today().year - 1);
  const std::string thisYear = "DATUM\t1.1." + y + "\t31.12." + y + "\r\n";
  const std::string tarife = "SELECT KasseNr, LeistungNr, GiltAb, KassePreis, AufschlagPreis, Währung FROM Tarife"
                             " ORDER BY KasseNr, GiltAb, KassePreis";
  const std::string treatments = "SELECT BehandlungNr, GesamtPreis, KassenPreis FROM Behandlungen ORDER BY 1";
  struct Case {
    std::string name, rows, file, query;
    std::vector<std::string> expected;
    std::string shown;     // on stdout, or on stderr where it is a warning
    std::string reported;  // in the HTML report
  };
  const std::vector<Case> cases = {
      // Kasse 0's schilling surcharge is converted like Kasse 1's before the
      // history edits the row as euro.
      {"KasseZeroKeepsItsSchilling",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (0, 'ALLE'), (1, 'AA');"
       "INSERT INTO Tarife VALUES (0, 7, '" + y + "-01-01', 1, 0, 13.7603, 0, 'ATS'),"
       " (1, 7, '" + lastYear + "-01-01', 1, 0, 13.7603, 0, 'ATS');",
       thisYear + "GESAMT\tALLE\r\n7\t10 €\r\n", tarife,
       {"0|7|" + y + "-01-01|10|1|EUR", "1|7|" + lastYear + "-01-01|1|1|EUR"}, "007 000 10", ""},
      // One letter to one letter, for every letter with a simple capital: ß
      // and the ligature ﬁ have none and keep their form ("STRASSE" is not
      // "straße"); dotless ı is I, the digraphs ǆ and ǅ are Ǆ, the micro
      // sign µ is the Greek Mu, ÿ is Ÿ.
      {"UpperCaseMapsOneLetterToOne",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'Groß'), (2, 'straße'), (3, 'ﬁx'), (4, 'ıy'), (5, 'Ǆz'),"
       " (6, 'ǅw'), (7, 'µm'), (8, 'ÿa');",
       thisYear + "GESAMT\tGROß\tSTRASSE\tﬁx\tIY\tǆz\tǄW\t\u039CM\tŸa\r\n"
                  "7\t11 €\t12 €\t13 €\t14 €\t15 €\t16 €\t17 €\t18 €\r\n",
       "SELECT KasseNr, KassePreis FROM Tarife ORDER BY 1",
       {"1|11", "3|13", "4|14", "5|15", "6|16", "7|17", "8|18"}, "007 008 18", ""},
      // The Kassen of a group in the order of their key: Kasse 1 is marked.
      {"KassenInKeyOrder",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (2, 'AA'), (1, 'BB');", thisYear + "GESAMT\tAA,BB\r\n7\t10 €\r\n",
       "SELECT KasseNr, Selected FROM Kassen ORDER BY 1", {"1|1", "2|0"}, "007 002 10", ""},
      // A negative number is no Kasse: nothing for it, nor for Kasse 2.
      {"NegativeKasseIsPassedOver",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (-5, 'NEG'), (2, 'BB');"
       "INSERT INTO Behandlungen (BehandlungNr, KasseNr, LeistungNr, Datum) VALUES"
       " (1, 1, 7, '" + y + "-03-01'), (2, 2, 7, '" + y + "-03-01');",
       thisYear + "GESAMT\tAA,NEG\r\n7\t10 €\r\n", treatments, {"1|10|10", "2|NULL|NULL"},
       "Die Kasse „NEG“ der Spaltengruppe „AA,NEG“ hat die negative Nummer -5; sie wird übersprungen, ihre Preise "
       "werden nicht eingespielt.",
       "negative Nummer -5"},
      // Rows of the same day: the one first by its prices is updated...
      {"TiesAtTheStartAreTakenInTheOrderOfTheirColumns",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
       "INSERT INTO Tarife VALUES (1, 7, '" + y + "-01-01', 9, 0, 1, 0, 'EUR'),"
       " (1, 7, '" + y + "-01-01', 5, 0, 2, 0, 'EUR');",
       thisYear + "GESAMT\tAA\r\n7\t12,50 €\r\n", tarife,
       {"1|7|" + y + "-01-01|9|1|EUR", "1|7|" + y + "-01-01|12.5|2|EUR"}, "", ""},
      // ... and of earlier rows of one day the last gives the surcharge.
      {"TiesBeforeTheStartGiveTheLastSurcharge",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
       "INSERT INTO Tarife VALUES (1, 7, '" + lastYear + "-01-01', 5, 0, 3, 0, 'EUR'),"
       " (1, 7, '" + lastYear + "-01-01', 5, 0, 2, 0, 'EUR');",
       thisYear + "GESAMT\tAA\r\n7\t12,50 €\r\n", tarife + " , AufschlagPreis",
       {"1|7|" + lastYear + "-01-01|5|2|EUR", "1|7|" + lastYear + "-01-01|5|3|EUR", "1|7|" + y + "-01-01|12.5|3|EUR"},
       "", ""},
      // An open end: the period's last day is 31.12.9999.
      {"OpenEndReprices",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
       "INSERT INTO Behandlungen (BehandlungNr, KasseNr, LeistungNr, Datum) VALUES"
       " (1, 1, 7, '" + y + "-03-01'), (2, 1, 7, '9999-12-31'), (3, 1, 84, '" + lastYear + "-10-01');",
       "DATUM\t1.1." + y + "\t31.12.9999\r\nGESAMT\tAA\r\n7\t10 €\r\n84\t20 €\r\n", treatments,
       {"1|10|10", "2|10|10", "3|20|20"}, "007 001 10", ""},
      // Beyond the currency range the repricing fails whole: its box names
      // the error, no treatment of it changes, and the run goes on.
      {"CurrencyOverflowFailsTheStatement",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
       "INSERT INTO Behandlungen (BehandlungNr, KasseNr, LeistungNr, Datum, PrivatAufschlag) VALUES"
       " (1, 1, 7, '" + y + "-03-01', 0), (2, 1, 7, '" + y + "-03-02', 922337203685477);",
       thisYear + "GESAMT\tAA\r\n7\t10 €\r\n8\t10 €\r\n", treatments, {"1|NULL|NULL", "2|NULL|NULL"},
       "[Info] Tarifupdate\n3001\n", ""},
      // An error rolls the file back: its report stores nothing.
      {"ARolledBackFileReportsNothingStored",
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');", thisYear + "GESAMT\tAA\r\n7\t10 €\r\n8\t1x €\r\n",
       "SELECT count(*) FROM Tarife", {"0"}, "Laufzeitfehler 13",
       "<p class=\"error\">Aus dieser Datei wurde nichts gespeichert: ein Fehler hat sie ganz zurückgenommen. Was hier "
       "steht, wurde versucht und ist nicht gespeichert.</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir temp;
    const std::string path = temp / "W/Quintaro/Quintaro.mdb";
    test::CreatePracticeDatabase(path, c.rows, GetParam());
    test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt", c.file);
    std::filesystem::create_directories(temp.path() / "cwd");
    const test::RunOutcome result =
        test::RunToEnd({"--console", "--yes", "--report", temp / "bericht.html"},
                       {"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"}, "", temp / "cwd");
    EXPECT_EQ(test::Query(path, c.query), c.expected) << result.out;
    EXPECT_NE((result.out + result.err).find(c.shown), std::string::npos) << result.out << result.err;
    EXPECT_NE(test::ReadFile(temp / "bericht.html").find(c.reported), std::string::npos);
  }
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
// included, is never written: the open fails, a box says that the file is
// no database, and the file stays as it was.
TEST_F(JetSemantics, AFileThatIsNoDatabaseIsNeverWritten) {
  for (const std::string& bytes : {std::string(), std::string("Quintaro\r\nkeine Datenbank\r\n"),
                                   std::string("SQLite format 2\0xx", 18)}) {
    SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
    test::WriteFile(database(), bytes);
    writeTariffFile();
    std::filesystem::create_directories(temp_.path() / "cwd");
    const test::RunOutcome result =
        test::RunToEnd({"--console"}, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, "o\n",
                       temp_ / "cwd");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("[Stopp] Tarifupdate\nDie Datei W:\\Quintaro\\Quintaro.mdb ist keine Datenbank.\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(test::ReadFile(database()), bytes);
  }
}

}  // namespace
}  // namespace tu
