// The tariff history in Tarife, through whole imports of tariff files.
#include "import/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/dates.h"
#include "os/env.h"
#include "tests/database_wrapper.h"
#include "tests/engines.h"
#include "tests/test_support.h"

namespace tu {
namespace {

using test::DayMonthYear;
using test::PracticeDrive;
using test::Query;
using test::QueryValue;

const Date kToday = Today();

std::string Period(const Date& from, const Date& to) {
  return "DATUM\t" + DayMonthYear(from) + "\t" + DayMonthYear(to) + "\r\n";
}
// A period that contains today: this whole year.
std::string ThisYear() { return Period(Date{kToday.year, 1, 1}, Date{kToday.year, 12, 31}); }

const char* kKassen =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB'), (3, 'CC'), (12, 'DD'), (0, 'NULL');";

std::string Rows(const std::string& database, const std::string& columns, const std::string& where) {
  std::string rows;
  for (const auto& row : Query(database, "SELECT " + columns + " FROM Tarife WHERE " + where + " ORDER BY KasseNr, LeistungNr, GiltAb"))
    rows += row + "\n";
  return rows;
}

// On both engines.
class ApplyKasse : public ::testing::TestWithParam<test::Engine> {};

TEST_P(ApplyKasse, ConvertsTheSchillingSurchargesOfTheServiceOnly) {
  PracticeDrive drive(std::string(kKassen) +
                      "INSERT INTO Tarife VALUES"
                      " (1, 7, '2005-01-01', 150, 5, 10, 0, 'ATS'),"
                      " (1, 7, '2006-01-01', 150, 5, 137.603, 0, ''),"
                      " (1, 7, '2007-01-01', 150, 5, 27.52, 0, NULL),"
                      " (1, 7, '2008-01-01', 11, 0, 10, 0, 'EUR'),"
                      " (1, 8, '2005-01-01', 150, 5, 10, 0, 'ATS'),"
                      " (2, 7, '2005-01-01', 150, 5, 10, 0, 'ATS');", GetParam());
  // A period long past: only the conversion runs.
  drive.import(Period(Date{2010, 1, 1}, Date{2010, 12, 31}) + "GESAMT\tAA\r\n7\t12,50 €\r\n");
  EXPECT_EQ(Rows(drive.databasePath(), "KasseNr, LeistungNr, KassePreis, PrivatPreis, AufschlagPreis, Währung", "true"),
            "1|7|150|5|0.7267|EUR\n"
            "1|7|150|5|10|EUR\n"
            "1|7|150|5|2|EUR\n"
            "1|7|11|0|10|EUR\n"
            "1|8|150|5|10|ATS\n"
            "2|7|150|5|10|ATS\n");
  // No history row and no log line for a period that does not contain today.
  EXPECT_EQ(QueryValue(drive.databasePath(), "SELECT count(*) FROM Tarife"), "6");
  for (const auto& line : drive.ui.log) EXPECT_NE(line.rfind("007 001", 0), 0u) << line;
}

// The history row is written only while the period includes today; the
// surcharges are converted either way.
TEST_P(ApplyKasse, WritesTheHistoryOnlyWhileThePeriodIncludesToday) {
  const Date yesterday = kToday.addDays(-1), tomorrow = kToday.addDays(1);
  const struct {
    const char* name;
    Date from, to;
    std::string rows;
  } cases[] = {
      {"ended yesterday", kToday.addDays(-30), yesterday, "1|10|EUR\n"},
      {"ends today", kToday.addDays(-30), kToday, "1|10|EUR\n1|12.5|EUR\n"},
      {"starts today", kToday, kToday.addDays(30), "1|10|EUR\n1|12.5|EUR\n"},
      {"starts tomorrow", tomorrow, kToday.addDays(30), "1|10|EUR\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PracticeDrive drive(std::string(kKassen) + "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 13.7603, 0, 'ATS');",
                        GetParam());
    drive.import(Period(c.from, c.to) + "GESAMT\tAA\r\n7\t12,50 €\r\n");
    EXPECT_EQ(Rows(drive.databasePath(), "AufschlagPreis, KassePreis, Währung", "true"), c.rows);
  }
}

TEST_P(ApplyKasse, AddsTheRowOfThePeriodWithTheSurchargeOfTheLatestEarlierRow) {
  const Date before = kToday.addDays(-10), after = kToday.addDays(365);
  PracticeDrive drive(std::string(kKassen) + "INSERT INTO Tarife VALUES"
                      " (1, 7, '" + before.addDays(-400).iso() + "', 9, 0, 0.5, 0, 'EUR'),"
                      " (1, 7, '" + before.iso() + "', 10, 0, 1.5, 0, 'EUR'),"
                      " (1, 7, '" + after.iso() + "', 20, 0, 9, 0, 'EUR'),"
                      " (1, 7, NULL, 30, 0, 7, 0, 'EUR');", GetParam());
  drive.import(Period(kToday, after.addDays(10)) + "GESAMT\tAA\r\n7\t12,50 €\r\n");
  EXPECT_EQ(Rows(drive.databasePath(), "KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung",
                 "GiltAb='" + kToday.iso() + "'"),
            "1|7|" + kToday.iso() + "|12.5|0|1.5|0|EUR\n");
  EXPECT_EQ(QueryValue(drive.databasePath(), "SELECT KassePreis FROM Tarife WHERE GiltAb='" + after.iso() + "'"), "20");
  EXPECT_EQ(drive.ui.log.back(), "007 001 12.5000");
}

TEST_P(ApplyKasse, AnEmptyEarlierSurchargeCountsAsZero) {
  PracticeDrive drive(std::string(kKassen) + "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, NULL, 0, 'EUR');", GetParam());
  drive.import(ThisYear() + "GESAMT\tAA\r\n7\t12,50 €\r\n");
  EXPECT_EQ(QueryValue(drive.databasePath(), "SELECT AufschlagPreis FROM Tarife WHERE GiltAb > '2005-01-01'"), "0");
}

TEST_P(ApplyKasse, ASecondImportUpdatesInPlaceAndKeepsTheSurcharge) {
  PracticeDrive drive(std::string(kKassen) + "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');", GetParam());
  drive.import(ThisYear() + "GESAMT\tAA\r\n7\t12,50 €\r\n");
  // The row of the period gets its own surcharge meanwhile; a corrected file
  // for the same period updates that row and leaves the surcharge.
  test::Exec(drive.databasePath(), "UPDATE Tarife SET AufschlagPreis = 3 WHERE GiltAb > '2005-01-01'");
  drive.import(ThisYear() + "MISCH\tAA\t\r\n7\t40,00 €\t10,00 €\r\n");
  EXPECT_EQ(Rows(drive.databasePath(), "KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung", "true"),
            "10|0|1.5|0|EUR\n30|10|3|1|EUR\n");
}

TEST_P(ApplyKasse, TheSameKasseAndServiceTwiceInOneFileLeavesTheLaterPrice) {
  PracticeDrive drive(kKassen, GetParam());
  drive.import(ThisYear() + "GESAMT\tAA\r\n7\t12,50 €\r\n7\t13,00 €\r\n");
  EXPECT_EQ(Rows(drive.databasePath(), "KasseNr, LeistungNr, KassePreis", "true"), "1|7|13\n");
}

TEST_P(ApplyKasse, LogsServiceKasseAndAmounts) {
  PracticeDrive drive(kKassen, GetParam());
  drive.import(ThisYear() + "GESAMT\tAA,BB\r\n7\t12,50 €\r\nMISCH\tDD\t\r\n8\t40,00 €\t10,00 €\r\n");
  std::vector<std::string> history;
  for (const auto& line : drive.ui.log)
    if (line.size() > 3 && line[0] == '0') history.push_back(line);
  EXPECT_EQ(history, (std::vector<std::string>{"007 001 12.5000", "007 002 12.5000", "008 012 30 10"}));
  EXPECT_EQ(Rows(drive.databasePath(), "KasseNr, LeistungNr, KassePreis, PrivatPreis, MischLeistung, Währung", "true"),
            "1|7|12.5|0|0|EUR\n2|7|12.5|0|0|EUR\n12|8|30|10|1|EUR\n");
  EXPECT_NE(std::find(drive.ui.statuses.begin(), drive.ui.statuses.end(), "Leistung: 8 Tarif 12"),
            drive.ui.statuses.end());
}

// A GESAMT row holds no private part, whatever MISCH group came before it in
// the file, for a new row and for the row of a MISCH group that it updates.
TEST_P(ApplyKasse, AGesamtGroupAfterAMischGroupStoresNoPrivatePart) {
  const struct {
    const char* name;
    std::string lines;
    std::string rows;
  } cases[] = {
      {"another service", "MISCH\tAA\t\r\n7\t40,00 €\t10,00 €\r\nGESAMT\tAA\r\n8\t12,50 €\r\n",
       "1|7|30|10|1\n1|8|12.5|0|0\n"},
      {"the same service", "MISCH\tAA\t\r\n7\t40,00 €\t10,00 €\r\nGESAMT\tAA\r\n7\t12,50 €\r\n",
       "1|7|12.5|0|0\n"},
      {"GESAMT first", "GESAMT\tAA\r\n8\t12,50 €\r\nMISCH\tAA\t\r\n7\t40,00 €\t10,00 €\r\n",
       "1|7|30|10|1\n1|8|12.5|0|0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PracticeDrive drive(kKassen, GetParam());
    drive.import(ThisYear() + c.lines);
    EXPECT_EQ(Rows(drive.databasePath(), "KasseNr, LeistungNr, KassePreis, PrivatPreis, MischLeistung", "true"), c.rows);
  }
}

// A practice database that records the statements executed on it.
class RecordingDatabase : public test::DatabaseWrapper {
 public:
  using DatabaseWrapper::DatabaseWrapper;

  int64_t execute(std::string_view sql, int options) override {
    statements.emplace_back(sql);
    return DatabaseWrapper::execute(sql, options);
  }

  std::vector<std::string> statements;
};

TEST(ApplyKasseStatements, TheConversionStatementWritesTheRateAsItAlwaysHas) {
  test::TempDir dir;
  const std::string path = dir / "Quintaro.mdb";
  test::CreatePracticeDatabase(path, "INSERT INTO Tarife VALUES (3, 7, '2005-01-01', 10, 0, 27.5206, 0, 'ATS');");
  RecordingDatabase db(db::Database::Open(path));
  test::ScriptedUi ui;
  // A period long past: the conversion is the only statement.
  tu::ApplyKasse(db, ui, TariffUpdate{3, 7, Money::FromWhole(12), Money{}, true, Date{2010, 1, 1}, Date{2011, 1, 1}});
  db.close();
  EXPECT_EQ(db.statements, std::vector<std::string>{
                               "UPDATE Tarife   SET AufschlagPreis = AufschlagPreis / 13.7603,        Währung='EUR'"
                               " WHERE KasseNr=3   AND LeistungNr=7"
                               "   AND (Währung='ATS' OR ISNULL(Währung) OR Währung='')"});
  EXPECT_EQ(QueryValue(path, "SELECT AufschlagPreis || ' ' || Währung FROM Tarife"), "2 EUR");
}

TEST_P(ApplyKasse, KasseZeroKeepsOneRowOfItsOwnAndConvertsForAllKassen) {
  PracticeDrive drive(std::string(kKassen) + "INSERT INTO Tarife VALUES (3, 7, '2005-01-01', 10, 0, 13.7603, 0, 'ATS');", GetParam());
  const std::string file = ThisYear() + "GESAMT\tNULL\r\n7\t12,50 €\r\n";
  drive.import(file);
  drive.import(file);
  EXPECT_EQ(Rows(drive.databasePath(), "KasseNr, KassePreis, AufschlagPreis, Währung", "true"),
            "0|12.5|0|EUR\n3|10|1|EUR\n");
}

// The Kassen of one column group, their histories read together, leave the
// rows, the log and the report of one Kasse after the other: with Kasse 0
// among them, and without it (the conversions in one statement), schilling
// rows, a row dated at the period's start, earlier rows.
TEST_P(ApplyKasse, AGroupsKassenTogetherLeaveWhatOneAfterTheOtherLeaves) {
  const Date from{kToday.year, 1, 1};
  const std::string rows = std::string(kKassen) +
                           "INSERT INTO Tarife VALUES"
                           " (1, 7, '2005-01-01', 150, 5, 13.7603, 0, 'ATS'),"
                           " (1, 7, '" + from.iso() + "', 11, 0, 3, 0, 'EUR'),"
                           " (2, 7, '2005-01-01', 150, 5, 27.5206, 0, NULL),"
                           " (2, 7, '2006-01-01', 150, 5, 4, 0, 'EUR'),"
                           " (12, 7, '2005-01-01', 150, 5, 13.7603, 0, '');";
  const std::vector<TariffUpdate> withZero = {
      {1, 7, Money::FromWhole(40), Money::FromWhole(10), false, from, Date{kToday.year + 1, 1, 1}},
      {0, 7, Money::FromWhole(40), Money::FromWhole(10), false, from, Date{kToday.year + 1, 1, 1}},
      {2, 7, Money::FromWhole(40), Money::FromWhole(10), false, from, Date{kToday.year + 1, 1, 1}},
      {12, 7, Money::FromWhole(40), Money::FromWhole(10), false, from, Date{kToday.year + 1, 1, 1}},
  };
  const std::vector<TariffUpdate> withoutZero = {withZero[0], withZero[2], withZero[3]};
  for (const std::vector<TariffUpdate>* group : {&withZero, &withoutZero}) {
    SCOPED_TRACE(group->size());
    const std::vector<TariffUpdate>& updates = *group;
    struct Outcome {
      std::string rows;
      std::vector<std::string> log;
      std::vector<std::string> changes;
      int64_t surcharges;
    };
    const auto run = [&](bool together) {
      test::TempDir dir;
      const std::string path = dir / "Quintaro.mdb";
      test::CreatePracticeDatabase(path, rows, GetParam());
      auto db = db::Database::Open(path);
      test::ScriptedUi ui;
      FileReport report("W:\\Quintaro\\Quintaro.mdb", "tarif.txt", true, nullptr);
      std::vector<std::string> repriced;
      const auto then = [&](const TariffUpdate& update) { repriced.push_back(std::to_string(update.kasseNr)); };
      db->beginTrans();
      if (together) {
        tu::ApplyKassen(*db, ui, updates, report, then);
      } else {
        for (const TariffUpdate& update : updates) {
          tu::ApplyKasse(*db, ui, update, report);
          then(update);
        }
      }
      db->flush();
      db->commitTrans();
      db->close();
      Outcome outcome{Rows(path, "KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, Währung", "true"),
                      ui.log, repriced, report.surcharges()};
      for (const TarifeChange& change : report.tarife())
        outcome.changes.push_back(std::to_string(change.kasseNr) + (change.added ? " added " : " updated ") +
                                  std::to_string(change.kassepreis.units));
      return outcome;
    };
    const Outcome alone = run(false), together = run(true);
    EXPECT_EQ(together.rows, alone.rows);
    EXPECT_EQ(together.log, alone.log);
    EXPECT_EQ(together.changes, alone.changes);
    EXPECT_EQ(together.surcharges, alone.surcharges);
    EXPECT_EQ(alone.log.size(), updates.size());
    EXPECT_EQ(alone.surcharges, 3);
  }
}

INSTANTIATE_ON_ENGINES(ApplyKasse);

}  // namespace
}  // namespace tu
