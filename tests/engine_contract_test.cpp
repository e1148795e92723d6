// The contract of db/database.h that every engine keeps, run on each engine
// of the build (tests/engines.h): statements, result sets, transactions and
// the errors they raise. What only one engine does is in its own test file.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "base/money.h"
#include "base/text.h"
#include "db/database.h"
#include "db/jet/like.h"
#include "tests/engines.h"
#include "tests/test_support.h"

namespace tu::db {
namespace {

using test::ErrorNumberOf;
using test::ErrorOf;
using test::Query;
using test::QueryValue;
using test::TempDir;

// The same practice on each engine, for the contract that every one keeps.
class EngineContract : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(path, test::kEngineRows, GetParam());
  }
  bool onSqlite() const { return GetParam() == test::Engine::sqlite; }

  TempDir dir;
  const std::string path = dir / "Quintaro.mdb";
};

INSTANTIATE_ON_ENGINES(EngineContract);

// ---- execute -------------------------------------------------------------------

TEST_P(EngineContract, FailingStatementRaisesOnlyWithFailOnError) {
  auto db = Database::Open(path);
  try {
    db->execute("DROP TABLE Fehlt", kFailOnError);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), kDatabaseFailed);
    EXPECT_NE(error.description().find("DROP TABLE Fehlt"), std::string::npos) << error.description();
  }
  EXPECT_NO_THROW(db->execute("DROP TABLE Fehlt"));
  EXPECT_NO_THROW(db->execute("SELECT * INTO Kassen FROM Tarife"));
}

// A table or column that the database lacks is named in the error, whatever
// words the engine's message uses; so is the table of a missing column.
TEST_P(EngineContract, AMissingTableOrColumnIsNamedInTheError) {
  struct Case {
    const char* what;
    std::function<void(Database&)> step;
    ErrorKind kind;
    std::string object, table;
  };
  const std::vector<Case> cases = {
      {"a column the statement sets", [](Database& db) { db.execute("UPDATE Tarife SET Fehlt = 1", kFailOnError); },
       ErrorKind::kMissingColumn, "Fehlt", "Tarife"},
      {"a column of a condition",
       [](Database& db) { db.execute("DELETE FROM Kassen WHERE Fehlt = 1", kFailOnError); },
       ErrorKind::kMissingColumn, "Fehlt", "Kassen"},
      {"a column of a result set's condition",
       [](Database& db) { db.openResultSet("SELECT * FROM Tarife WHERE Fehlt = 1"); }, ErrorKind::kMissingColumn,
       "Fehlt", "Tarife"},
      {"a field of a result set", [](Database& db) { db.openResultSet("SELECT * FROM Tarife")->field("Fehlt"); },
       ErrorKind::kMissingColumn, "Fehlt", "Tarife"},
      {"a table the statement changes", [](Database& db) { db.execute("DELETE FROM Fehlt", kFailOnError); },
       ErrorKind::kMissingTable, "Fehlt", ""},
      {"a table of a result set", [](Database& db) { db.openResultSet("SELECT * FROM Fehlt"); },
       ErrorKind::kMissingTable, "Fehlt", ""},
      {"a table a column is added to", [](Database& db) { db.addDateField("Fehlt", "GiltBis"); },
       ErrorKind::kMissingTable, "Fehlt", ""},
      {"a failure of another kind", [](Database& db) { db.execute("UPDATE Tarife SET KasseNr = NULL", kFailOnError); },
       ErrorKind::kNone, "", ""},
  };
  auto db = Database::Open(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Error error = ErrorOf([&] { c.step(*db); });
    EXPECT_NE(error.number(), 0);
    EXPECT_EQ(error.kind(), c.kind) << error.description();
    EXPECT_EQ(UpperCase(error.object()), UpperCase(c.object)) << error.description();
    EXPECT_EQ(UpperCase(error.objectTable()), UpperCase(c.table)) << error.description();
  }
}

TEST_P(EngineContract, FailingStatementLeavesNoPartialChange) {
  // The first row would be changed before the second one fails.
  const std::string sql = "UPDATE Tarife SET KasseNr = IIf(LeistungNr = 2, NULL, 99)";
  {
    auto db = Database::Open(path);
    db->beginTrans();
    // The import skips such a failure through SkipFailure.
    const std::optional<Error> skipped = SkipFailure(*db, [&] { db->execute(sql, kFailOnError); });
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->number(), kDatabaseConstraint);
    EXPECT_NO_THROW(db->execute(sql));
    EXPECT_TRUE(db->inTransaction());
    db->execute("UPDATE Kassen SET SELECTED=1", kFailOnError);
    db->commitTrans();
  }
  EXPECT_EQ(Query(path, "SELECT KasseNr, LeistungNr FROM Tarife ORDER BY LeistungNr"),
            (std::vector<std::string>{"1|1", "1|2"}));
  EXPECT_EQ(QueryValue(path, "SELECT count(*) FROM Kassen WHERE Selected"), "3");
}

TEST_P(EngineContract, IndexNamesBelongToTheirTable) {
  test::Exec(path, "CREATE INDEX leistungnr ON Behandlungen(LeistungNr);");
  {
    auto db = Database::Open(path);
    EXPECT_NO_THROW(db->execute("CREATE INDEX LeistungNr ON Leistungen(LeistungNr)", kFailOnError));
    EXPECT_EQ(ErrorNumberOf([&] { db->execute("CREATE INDEX LEISTUNGNR ON Behandlungen(LeistungNr)", kFailOnError); }),
              kDatabaseFailed);
    db->execute("DROP INDEX LeistungNr ON Behandlungen", kFailOnError);
    EXPECT_NO_THROW(db->execute("CREATE INDEX LeistungNr ON Behandlungen(LeistungNr)", kFailOnError));
    EXPECT_EQ(ErrorNumberOf([&] { db->execute("DROP INDEX Fehlt ON Behandlungen", kFailOnError); }), kDatabaseFailed);
  }
  EXPECT_EQ(test::IndexNames(path),
            (std::vector<std::string>{"BEHANDLUNGEN|BEHANDLUNGEN.LEISTUNGNR", "LEISTUNGEN|LEISTUNGEN.LEISTUNGNR"}));
}

TEST_P(EngineContract, DateSerialRollsOverLikeJet) {
  struct Case {
    std::string call;
    Date date;
  };
  const std::vector<Case> cases = {
      {"DateSerial(2025,3,15)", {2025, 3, 15}},  {"DateSerial(2026,-1,15)", {2025, 11, 15}},
      {"Dateserial(2026,0,15)", {2025, 12, 15}}, {"DATESERIAL(2025,13,1)", {2026, 1, 1}},
      {"dateserial(2025,1,32)", {2025, 2, 1}},   {"DateSerial(2024,2,30)", {2024, 3, 1}},
      {"DateSerial(2025,3,0)", {2025, 2, 28}},   {"DateSerial(2025,-11,1)", {2024, 1, 1}},
      {"DateSerial(2025,-12,1)", {2023, 12, 1}}, {"DateSerial(2024,12,31+1)", {2025, 1, 1}},
  };
  auto db = Database::Open(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    db->execute("UPDATE Tarife SET GiltAb=" + c.call + " WHERE LeistungNr=1", kFailOnError);
    auto rows = db->openResultSet("SELECT * FROM Tarife WHERE LeistungNr=1");
    EXPECT_EQ(rows->field("GiltAb"), Value::Of(c.date));
  }
  EXPECT_EQ(ErrorNumberOf([&] { db->execute("UPDATE Tarife SET GiltAb=DateSerial(2025,'x',1)", kFailOnError); }),
            kDatabaseFailed);
}

// Every value a statement writes to a money column is rounded to four
// decimals, halves to the even neighbour (ties that binary fractions hold
// exactly, so that both engines see the same value).
TEST_P(EngineContract, MoneyIsRoundedHalfToEvenOnEveryWrite) {
  struct Case {
    std::string expression;
    int64_t units;
  };
  const std::vector<Case> cases = {
      {"1.0/32", 312},   {"5.0/32", 1562},  {"7.0/32", 2188}, {"-1.0/32", -312}, {"-5.0/32", -1562},
      {"1.0/3", 3333},   {"2.0/3", 6667},   {"12.5", 125000}, {"KassePreis / 3.0", 33333},
      {"KassePreis / 320.0", 312},
  };
  auto db = Database::Open(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // KassePreis of the row is 10.
    db->execute("UPDATE Tarife SET PrivatPreis = " + c.expression + ", AufschlagPreis = 1 WHERE LeistungNr=1",
                kFailOnError);
    auto rows = db->openResultSet("SELECT * FROM Tarife WHERE LeistungNr=1");
    EXPECT_EQ(rows->field("PrivatPreis"), Value::Of(Money::FromUnits(c.units)));
    if (c.expression.find("KassePreis") != std::string::npos) continue;
    db->execute("INSERT INTO Tarife (KasseNr, LeistungNr, KassePreis) VALUES (9, 9, " + c.expression + ")",
                kFailOnError);
    auto added = db->openResultSet("SELECT * FROM Tarife WHERE LeistungNr=9");
    EXPECT_EQ(added->field("KassePreis"), Value::Of(Money::FromUnits(c.units)));
    db->execute("DELETE FROM Tarife WHERE LeistungNr=9", kFailOnError);
  }
}

// Money up to 9.999.999,9999 either way is stored exactly as computed, also
// where SQLite computes a sum or the schilling conversion in floating
// point; beyond, a statement fails with 3001 on every engine and a row
// takes no such value, and nothing changes.
TEST_P(EngineContract, MoneyIsExactUpToTheLargestStoredAndFailsBeyond) {
  struct Case {
    std::string expression;
    std::optional<int64_t> units;  // nullopt: beyond, the statement fails
  };
  const std::vector<Case> cases = {
      {"9999999.9999", 99'999'999'999},
      {"-9999999.9999", -99'999'999'999},
      {"KassePreis + 9999989.9999", 99'999'999'999},
      {"9999990.1234 + 9.8765", 99'999'999'999},
      {"-9999989.9999 - KassePreis", -99'999'999'999},
      {"0.0001 - 9999989.9999 - KassePreis", -99'999'999'998},
      {"9999999.9999 / 13.7603", 7'267'283'417},
      {"1234567.8901 / 13.7603", 897'195'475},
      {"137602999.9999 / 13.7603", std::nullopt},  // 10.000.000 exactly
      {"10000000", std::nullopt},
      {"-10000000", std::nullopt},
      {"9999999.9999 + 0.0001", std::nullopt},
      {"KassePreis + 9999990", std::nullopt},
      {"-9999990.1234 - KassePreis", std::nullopt},
      {"922337203685477", std::nullopt},
  };
  {
    auto db = Database::Open(path);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.expression);
      // KassePreis of the row is 10.
      db->execute("UPDATE Tarife SET PrivatPreis = 1 WHERE LeistungNr=1", kFailOnError);
      const std::string update = "UPDATE Tarife SET PrivatPreis = " + c.expression + " WHERE LeistungNr=1";
      if (c.units) {
        db->execute(update, kFailOnError);
      } else {
        EXPECT_EQ(ErrorNumberOf([&] { db->execute(update, kFailOnError); }), kDatabaseFailed);
      }
      auto rows = db->openResultSet("SELECT * FROM Tarife WHERE LeistungNr=1");
      EXPECT_EQ(rows->field("PrivatPreis"), Value::Of(c.units ? Money::FromUnits(*c.units) : Money::FromWhole(1)));
    }
    // A row edit: the largest is taken, one ten-thousandth more is not.
    auto rows = db->openResultSet("SELECT * FROM Tarife WHERE LeistungNr=1");
    rows->edit();
    rows->setField("AufschlagPreis", Value::Of(Money::FromUnits(-99'999'999'999)));
    for (const Value& beyond :
         {Value::Of(Money::FromUnits(100'000'000'000)), Value::Real(-10000000.0), Value::Integer(922337203685477)}) {
      EXPECT_EQ(ErrorNumberOf([&] { rows->setField("KassePreis", beyond); }), kDatabaseFailed);
    }
    rows->update();
  }
  EXPECT_EQ(QueryValue(path, "SELECT KassePreis FROM Tarife WHERE LeistungNr=1"), "10");
  EXPECT_EQ(QueryValue(path, "SELECT AufschlagPreis FROM Tarife WHERE LeistungNr=1"), "-9999999.9999");
}

// Literals keep their meaning whether they stand in the statement or travel
// as parameters of its shape (the server): text with quotes, compared
// without regard to case, money with four decimals, negative numbers,
// numbers beyond 32 bits, the parts of a date.
TEST_P(EngineContract, LiteralsKeepTheirMeaningAsParameters) {
  struct Case {
    std::string statement;
    int64_t rows;
    std::string query;  // of Kassen or Tarife
    std::string column;
    Value expected;
  };
  const std::vector<Case> cases = {
      {"UPDATE Kassen SET Name='It''s ''x''' WHERE Kuerzel='o''neil'", 1, "SELECT * FROM Kassen WHERE KasseNr=2",
       "Name", Value::Text("It's 'x'")},
      {"UPDATE Kassen SET Name=\"Zwei \"\"Kassen\"\"\" WHERE Kuerzel IN ('a', \"ÖBB\")", 2,
       "SELECT * FROM Kassen WHERE Kuerzel='öbb'", "Name", Value::Text("Zwei \"Kassen\"")},
      {"UPDATE Tarife SET KassePreis=12.3456, PrivatPreis=-0.0001 WHERE LeistungNr=1 AND KassePreis=10.0000", 1,
       "SELECT * FROM Tarife WHERE KassePreis>12.3455 AND KassePreis<12.3457", "PrivatPreis",
       Value::Of(Money::FromUnits(-1))},
      {"UPDATE Tarife SET AufschlagPreis=IIf(LeistungNr=2,-5,2.5) WHERE KasseNr<3000000000 AND KasseNr>-1", 2,
       "SELECT * FROM Tarife WHERE LeistungNr=2 AND AufschlagPreis=-5", "AufschlagPreis",
       Value::Of(Money::FromWhole(-5))},
      {"UPDATE Tarife SET GiltAb=DateSerial(2026,-1,31) WHERE LeistungNr=2 AND Währung='eur' AND Währung<>''", 1,
       "SELECT * FROM Tarife WHERE GiltAb=DateSerial(2025,12,1)", "LeistungNr", Value::Integer(2)},
      {"UPDATE Tarife SET Währung='' WHERE KassePreis*1e2=2000", 1, "SELECT * FROM Tarife WHERE LeistungNr=2",
       "Währung", Value::Text("")},
  };
  auto db = Database::Open(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(db->execute(c.statement, kFailOnError), c.rows);
    auto rows = db->openResultSet(c.query);
    ASSERT_FALSE(rows->atEnd());
    EXPECT_EQ(rows->field(c.column), c.expected);
  }
}

// Jet's LIKE: its wildcards, without regard to case, for umlauts too.
TEST_P(EngineContract, LikeMatchesAsJetMatches) {
  test::Exec(path, "UPDATE Kassen SET Name = 'Ärztekasse 12' WHERE KasseNr = 3;");
  const std::vector<std::string> patterns = {
      "Kasse A",  "kasse a", "Kasse ?",  "Kasse *", "*B",    "ä*",      "ÄRZTE*",  "*##",     "*#",
      "[K]asse*", "[!K]*",   "[a-l]*",   "*[0-9]",  "Kasse", "K*e?A",   "*.*",     "_asse A", "%",
  };
  auto db = Database::Open(path);
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    std::vector<int64_t> found, expected;
    for (auto rows = db->openResultSet("SELECT * FROM Kassen WHERE Name LIKE '" + pattern + "' ORDER BY KasseNr");
         !rows->atEnd(); rows->moveNext())
      found.push_back(rows->field("KasseNr").integer());
    for (auto rows = db->openResultSet("SELECT * FROM Kassen ORDER BY KasseNr"); !rows->atEnd(); rows->moveNext()) {
      if (JetLike(pattern, rows->field("Name").text())) expected.push_back(rows->field("KasseNr").integer());
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(db->execute("UPDATE Kassen SET Selected=1 WHERE Name NOT LIKE '" + pattern + "'", kFailOnError),
              static_cast<int64_t>(3 - expected.size()));
  }
}

// A yes/no kept as an integer (0 false, anything else true) stands as a
// condition as a boolean column does; a null flag matches neither the flag
// nor its NOT.
TEST_P(EngineContract, IntegerFlagsAreConditionsToo) {
  test::Exec(path, "CREATE TABLE Merker (Nr INTEGER, Flag SMALLINT, Wert INTEGER);"
                   "INSERT INTO Merker VALUES (1, 0, 0), (2, 1, 0), (3, -1, 0), (4, NULL, 0);");
  auto db = Database::Open(path);
  db->execute("UPDATE Merker SET Wert = IIf(Flag, 10, 20) WHERE Nr > 0", kFailOnError);
  db->execute("UPDATE Merker SET Wert = Wert + 1 WHERE NOT Flag", kFailOnError);
  db->execute("DELETE FROM Merker WHERE Flag AND Nr = 3", kFailOnError);
  db->close();
  EXPECT_EQ(Query(path, "SELECT Nr, Wert FROM Merker ORDER BY Nr"),
            (std::vector<std::string>{"1|21", "2|10", "4|20"}));
}

// ---- Result sets ---------------------------------------------------------------

TEST_P(EngineContract, BoundValuesNeverBecomeStatementText) {
  test::Exec(path, "INSERT INTO Kassen VALUES (4, 'wü', 'Kasse D', false);");
  auto db = Database::Open(path);
  const std::string sql = "SELECT * FROM Kassen WHERE UCASE(Kuerzel) IN (?)";
  struct Case {
    std::string value;
    std::vector<int64_t> kassen;
  };
  const std::vector<Case> cases = {
      {"O'NEIL", {2}}, {"ÖBB", {3}}, {"öbb", {}}, {"A' OR '1'='1", {}}, {"A", {1}}, {"WÜ", {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto rows = db->openResultSet(sql, {Value::Text(c.value)});
    std::vector<int64_t> found;
    for (; !rows->atEnd(); rows->moveNext()) found.push_back(rows->field("kassenr").integer());
    EXPECT_EQ(found, c.kassen);
  }
  EXPECT_EQ(ErrorNumberOf([&] { db->openResultSet(sql, {}); }), kDatabaseFailed);
}

TEST_P(EngineContract, FieldsFollowTheDeclaredTypes) {
  // A date column of the server holds only dates.
  const std::string giltAb = onSqlite() ? "'unbekannt'" : "NULL";
  test::Exec(path, "INSERT INTO Tarife VALUES (2, 5, " + giltAb + ", 1.23456, 0, 7, 1, 'EUR');");
  test::Exec(path, "INSERT INTO Wartezimmer VALUES (7, '2025-02-03 08:15:00', " + std::string(onSqlite() ? "5" : "true") +
                       ");");
  auto db = Database::Open(path);
  auto tarif = db->openResultSet("SELECT * FROM Tarife WHERE KasseNr=?", {Value::Integer(2)});
  EXPECT_EQ(tarif->field("GiltAb"), onSqlite() ? Value::Text("unbekannt") : Value());
  EXPECT_EQ(tarif->field("KassePreis"), Value::Of(Money::FromUnits(12346)));
  EXPECT_EQ(tarif->field("AufschlagPreis"), Value::Of(Money::FromWhole(7)));
  EXPECT_EQ(tarif->field("MischLeistung"), Value::Integer(1));
  auto wartend = db->openResultSet("SELECT * FROM Wartezimmer");
  EXPECT_EQ(wartend->field("Ankunft"), Value::Of(Date{2025, 2, 3, (8 * 3600 + 15 * 60) * 1000}));
  EXPECT_EQ(wartend->field("gelöscht"), Value::Boolean(true));
  EXPECT_EQ(wartend->field("PatientNr"), Value::Integer(7));
}

TEST_P(EngineContract, EditedRowIsStoredByTheStorageRules) {
  {
    auto db = Database::Open(path);
    auto rows = db->openResultSet("SELECT * FROM Tarife WHERE LeistungNr=? ORDER BY GiltAb", {Value::Integer(2)});
    rows->edit();
    rows->setField("KassePreis", Value::Real(1.23456789));
    rows->setField("PrivatPreis", Value::Of(Money::FromUnits(-50000)));
    rows->setField("AufschlagPreis", Value::Integer(3));
    rows->setField("GiltAb", Value::Of(Date{2025, 7, 1}));
    rows->setField("MischLeistung", Value::Boolean(true));
    // The row being edited shows the new values.
    EXPECT_EQ(rows->field("kassepreis"), Value::Of(Money::FromUnits(12346)));
    EXPECT_EQ(rows->field("giltab"), Value::Of(Date{2025, 7, 1}));
    rows->update();
    EXPECT_EQ(rows->field("privatpreis"), Value::Of(Money::FromWhole(-5)));
    EXPECT_EQ(rows->field("mischleistung"), Value::Integer(1));
    // Money written to an integer column: the whole number, halves to even.
    rows->edit();
    rows->setField("MischLeistung", Value::Of(Money::FromUnits(25000)));
    rows->update();
    EXPECT_EQ(rows->field("mischleistung"), Value::Integer(2));

    auto kassen = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=1");
    kassen->edit();
    kassen->setField("Selected", Value::Boolean(true));
    EXPECT_EQ(kassen->field("selected"), Value::Boolean(true));
    kassen->update();
    EXPECT_EQ(kassen->field("selected"), Value::Boolean(true));
    EXPECT_EQ(ErrorNumberOf([&] {
                kassen->setField("Selected", Value::Of(Date{2025, 1, 1}));
              }),
              kDatabaseMisuse);
    kassen->edit();
    EXPECT_EQ(ErrorNumberOf([&] { kassen->setField("Selected", Value::Of(Date{2025, 1, 1})); }), kTypeMismatch);
    EXPECT_EQ(ErrorNumberOf([&] { kassen->setField("Fehlt", Value::Integer(1)); }), kDatabaseFailed);
  }
  EXPECT_EQ(Query(path, "SELECT GiltAb, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung FROM Tarife WHERE LeistungNr=2"),
            std::vector<std::string>{"2025-07-01|1.2346|-5|3|2"});
  if (onSqlite()) {
    EXPECT_EQ(Query(path, "SELECT typeof(KassePreis), typeof(PrivatPreis) FROM Tarife WHERE LeistungNr=2"),
              std::vector<std::string>{"real|integer"});
  }
  EXPECT_EQ(QueryValue(path, "SELECT Selected FROM Kassen WHERE KasseNr=1"), "1");
}

// A row stays current after it is stored and can be edited again; the rows
// of a table with a primary key come in its order, also after an edit moved
// a row on the server.
// An edit whose fields all hold, by the storage rules, what the row holds
// stores nothing and sends nothing; one field that differs stores the edit.
TEST_P(EngineContract, AnEditThatChangesNothingStoresNothing) {
  struct Case {
    std::string query;
    std::vector<std::pair<std::string, Value>> fields;
    bool stores;
  };
  const std::string kasse = "SELECT * FROM Kassen WHERE KasseNr=2", tarif = "SELECT * FROM Tarife WHERE LeistungNr=2";
  const std::vector<Case> cases = {
      {kasse, {{"Kuerzel", Value::Text("O'Neil")}}, false},
      {kasse, {{"Selected", Value::Boolean(false)}}, false},
      {kasse, {{"Selected", Value::Integer(0)}}, false},
      {kasse, {{"KasseNr", Value::Integer(2)}, {"Name", Value::Text("Kasse B")}}, false},
      {tarif, {{"KassePreis", Value::Of(Money::FromWhole(20))}, {"GiltAb", Value::Of(Date{2025, 1, 1})}}, false},
      {tarif, {{"KassePreis", Value::Real(20.00001)}, {"Währung", Value::Text("EUR")}}, false},
      {kasse, {{"Kuerzel", Value::Text("o'neil")}}, true},
      {kasse, {{"Name", Value::Text("Kasse B")}, {"Selected", Value::Boolean(true)}}, true},
      {tarif, {{"PrivatPreis", Value()}}, true},
      {tarif, {{"KassePreis", Value::Of(Money::FromUnits(200001))}}, true},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    const std::string tracePath = dir / ("trace" + std::to_string(k) + ".sql");
    auto db = test::OpenTraced(path, tracePath);
    db->beginTrans();
    auto rows = db->openResultSet(c.query);
    rows->edit();
    for (const auto& [column, value] : c.fields) rows->setField(column, value);
    rows->update();
    db->flush();
    auto stored = db->openResultSet(c.query);
    for (const auto& [column, value] : c.fields) EXPECT_EQ(stored->field(column), rows->field(column)) << column;
    db->close();
    const std::string trace = test::ReadFile(tracePath);
    EXPECT_EQ(trace.find("UPDATE") != std::string::npos, c.stores) << trace;
  }
}

TEST_P(EngineContract, AStoredRowCanBeEditedAgainAndTheOrderStays) {
  auto db = Database::Open(path);
  db->beginTrans();
  auto rows = db->openResultSet("SELECT * FROM Kassen WHERE Kuerzel <> ?", {Value::Text("x")});
  for (const char* name : {"Erste", "Zweite", "Dritte"}) {
    rows->edit();
    rows->setField("Name", Value::Text(name));
    rows->update();
  }
  EXPECT_EQ(rows->field("Name"), Value::Text("Dritte"));
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int64_t> order;
    for (auto again = db->openResultSet("SELECT * FROM Kassen WHERE Kuerzel <> ?", {Value::Text("x")});
         !again->atEnd(); again->moveNext())
      order.push_back(again->field("KasseNr").integer());
    EXPECT_EQ(order, (std::vector<int64_t>{1, 2, 3}));
  }
  db->commitTrans();
  db->close();
  EXPECT_EQ(Query(path, "SELECT KasseNr, Name FROM Kassen ORDER BY KasseNr"),
            (std::vector<std::string>{"1|Dritte", "2|Kasse B", "3|Kasse C"}));
}

// An edit stores the row that was read or nothing: a row deleted meanwhile
// is not stored again.
TEST_P(EngineContract, AnEditOfARowThatIsGoneFails) {
  auto db = Database::Open(path);
  auto rows = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=?", {Value::Integer(2)});
  db->execute("DELETE FROM Kassen WHERE KasseNr=2", kFailOnError);
  rows->edit();
  rows->setField("Name", Value::Text("wieder da"));
  EXPECT_EQ(ErrorNumberOf([&] { rows->update(); }), kDatabaseFailed);
  db->close();
  EXPECT_EQ(QueryValue(path, "SELECT count(*) FROM Kassen"), "2");
}

// Statements and result sets after a column was added see the new column.
TEST_P(EngineContract, ResultSetsSeeAColumnAddedMeanwhile) {
  auto db = Database::Open(path);
  db->beginTrans();
  const std::string sql = "SELECT * FROM Tarife WHERE LeistungNr=?";
  auto rows = db->openResultSet(sql, {Value::Integer(1)});
  rows->edit();
  rows->setField("PrivatPreis", Value::Integer(1));
  rows->update();
  db->addDateField("Tarife", "Neu");
  auto again = db->openResultSet(sql, {Value::Integer(1)});
  EXPECT_TRUE(again->field("Neu").isNull());
  again->edit();
  again->setField("Neu", Value::Of(Date{2025, 2, 1}));
  again->update();
  EXPECT_EQ(again->field("Neu"), Value::Of(Date{2025, 2, 1}));
  db->commitTrans();
}

TEST_P(EngineContract, CursorMisuseRaises) {
  auto db = Database::Open(path);
  auto rows = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=99");
  EXPECT_TRUE(rows->atEnd());
  const int misuse = kDatabaseMisuse;
  EXPECT_EQ(ErrorNumberOf([&] { rows->field("KasseNr"); }), misuse);
  EXPECT_EQ(ErrorNumberOf([&] { rows->moveNext(); }), misuse);
  EXPECT_EQ(ErrorNumberOf([&] { rows->edit(); }), misuse);
  EXPECT_EQ(ErrorNumberOf([&] { rows->update(); }), misuse);
  EXPECT_EQ(ErrorNumberOf([&] { db->openResultSet("SELECT KasseNr FROM Kassen"); }), kDatabaseFailed);
  db->close();
  EXPECT_EQ(ErrorNumberOf([&] { db->execute("UPDATE Kassen SET Selected=1"); }), misuse);
}

// ---- Transactions --------------------------------------------------------------

TEST_P(EngineContract, TransactionsCommitAndRollBack) {
  {
    auto db = Database::Open(path);
    EXPECT_FALSE(db->inTransaction());
    db->beginTrans();
    EXPECT_TRUE(db->inTransaction());
    db->execute("UPDATE Kassen SET SELECTED=1 WHERE KasseNr=1", kFailOnError);
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
    db->rollback();  // nothing open: nothing happens
    db->beginTrans();
    db->execute("UPDATE Kassen SET SELECTED=1 WHERE KasseNr=2", kFailOnError);
    db->commitTrans();
    db->beginTrans();
    db->execute("UPDATE Kassen SET SELECTED=1 WHERE KasseNr=3", kFailOnError);
    db->close();  // rolls back
    db->close();
    EXPECT_FALSE(db->inTransaction());
  }
  {
    auto db = Database::Open(path);
    db->beginTrans();
    db->execute("DELETE FROM Kassen", kFailOnError);
  }  // the destructor rolls back as well
  EXPECT_EQ(Query(path, "SELECT KasseNr, Selected FROM Kassen ORDER BY 1"),
            (std::vector<std::string>{"1|0", "2|1", "3|0"}));
}

TEST_P(EngineContract, RolledBackSchemaChangeIsForgotten) {
  auto db = Database::Open(path);
  db->beginTrans();
  db->execute("SELECT * INTO TarifeAlt FROM Tarife", kFailOnError);
  db->rollback();
  EXPECT_NO_THROW(db->execute("SELECT * INTO TarifeAlt FROM Tarife", kFailOnError));
  EXPECT_EQ(ErrorNumberOf([&] { db->execute("SELECT * INTO tarifealt FROM Tarife", kFailOnError); }), kDatabaseFailed);
}

}  // namespace
}  // namespace tu::db
