#include "db/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "base/text.h"
#include "db/jet/like.h"
#include "import/history.h"
#include "import/import_tariffs.h"
#include "import/repricing.h"
#include "tests/engines.h"
#include "tests/test_support.h"

namespace tu::db {

namespace {

using test::ErrorNumberOf;
using test::ErrorOf;
using test::Query;
using test::QueryValue;
using test::TempDir;

// A second connection to the file, as another workstation would hold it:
// no busy timeout, so a lock shows at once.
class OtherConnection {
 public:
  explicit OtherConnection(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  }
  ~OtherConnection() { sqlite3_close(db_); }
  int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) & 0xff; }

 private:
  sqlite3* db_ = nullptr;
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The practice schema with the non-ASCII column names as the statements
// spell them, or in capitals, as some practice databases have them.
struct Spelling {
  const char* label;
  std::string waehrung, flagGeloescht, geloescht;
};
void PrintTo(const Spelling& spelling, std::ostream* out) { *out << spelling.label; }
const Spelling kAsWritten{"AsWritten", "Währung", "FlagGelöscht", "Gelöscht"};
const Spelling kCapitals{"Capitals", "WÄHRUNG", "FLAGGELÖSCHT", "GELÖSCHT"};

// On the server the treatment's date keeps its time of day (timestamp).
void CreateDatabase(const std::string& path, const Spelling& spelling, const std::string& extraSql,
                    test::Engine engine) {
  std::string schema = test::ReadFile(TARIFUPDATE_SCHEMA);
  ReplaceAll(schema, "Währung", spelling.waehrung);
  ReplaceAll(schema, "FlagGelöscht", spelling.flagGeloescht);
  ReplaceAll(schema, "  Gelöscht", "  " + spelling.geloescht);
  if (test::OnServer(engine)) ReplaceAll(schema, "Datum            DATE", "Datum            DATETIME");
  test::Exec(path, schema + extraSql);
  test::MoveToEngine(path, engine);
}

// One treatment row; the prices start at 0 in schillings.
struct Treatment {
  int nr, kasse, leistung, art;
  std::string datum;
  std::string privat;
  int doppelt = 0, abzurechnen = 1, abgerechnet = 0, geloescht = 0;
};

std::string InsertOf(const Treatment& t) {
  return "INSERT INTO Behandlungen VALUES (" + std::to_string(t.nr) + ", 1, " + std::to_string(t.kasse) + ", " +
         std::to_string(t.leistung) + ", " + std::to_string(t.art) + ", '" + t.datum + "', 0, 0, " + t.privat + ", " +
         std::to_string(t.doppelt) + ", " + std::to_string(t.abzurechnen) + ", " + std::to_string(t.abgerechnet) +
         ", " + std::to_string(t.geloescht) + ", 'ATS');";
}

// The import's statements, as the import builds them.
TariffUpdate Update(int kasseNr, int leistungNr) {
  TariffUpdate update;
  update.kasseNr = static_cast<int16_t>(kasseNr);
  update.leistungNr = static_cast<int16_t>(leistungNr);
  return update;
}

std::string SchillingConversion(int kasseNr, int leistungNr) {
  return SchillingConversionStatement(Update(kasseNr, leistungNr));
}

std::string HistoryQuery(int kasseNr, int leistungNr) {
  return tu::HistoryQuery(Update(kasseNr, leistungNr));
}

// A GESAMT price when `privatePart` is 0, else a MISCH one.
std::string Repricing(int kasseNr, int leistungNr, Money fullPrice, Money privatePart, Date from, Date end) {
  return RepricingStatement(TariffUpdate{static_cast<int16_t>(kasseNr), static_cast<int16_t>(leistungNr), fullPrice,
                                         privatePart, privatePart == Money{}, from, end});
}

// ---- The import's statements, on both engines, for both spellings --------

// On the server the names are kept as the server keeps unquoted ones: the
// queries of the tests reach them unquoted.
class Statements : public ::testing::TestWithParam<std::tuple<test::Engine, Spelling>> {
 protected:
  test::Engine engine() const { return std::get<0>(GetParam()); }
  const Spelling& spelling() const { return std::get<1>(GetParam()); }
  void create(const std::string& extraSql) { CreateDatabase(path, spelling(), extraSql, engine()); }
  std::vector<std::string> query(std::string sql) {
    ReplaceAll(sql, "{W}", spelling().waehrung);
    ReplaceAll(sql, "{F}", spelling().flagGeloescht);
    ReplaceAll(sql, "{G}", spelling().geloescht);
    return Query(path, sql);
  }

  TempDir dir;
  const std::string path = dir / "Quintaro.mdb";
};

TEST_P(Statements, PreparationStatementsHaveTheirEffect) {
  create(
      "INSERT INTO Einstellungen VALUES ('Laufnummer', '5'), ('LAUFNUMMER', '6'), ('Laufnummer2', '7'), ('Sonst', '8');"
      "INSERT INTO Kassen VALUES (1, 'A', 'Kasse A', 1), (2, 'B', 'Kasse B', 0);"
      "INSERT INTO Leistungen VALUES (7, 'Sieben'), (84, 'Vierundachtzig');"
      "INSERT INTO Tarife VALUES (3, 7, '2005-01-01', 10, 0, 7.5, 0, 'EUR'), (3, 8, NULL, 12.25, 1, NULL, 1, 'ATS');"
      "INSERT INTO Patienten VALUES (1, 'Meier', 3, 0), (2, 'Huber', 3, 1);"
      "INSERT INTO Wartezimmer VALUES (1, '2025-01-01 08:00', 1), (2, '2025-01-01 09:00', 0);"
      "CREATE TABLE TarifeAlt (Veraltet INTEGER);" +
      InsertOf({1, 3, 7, 0, "2025-01-01", "0", 0, 1, 0, 1}) + InsertOf({2, 3, 7, 0, "2025-01-01", "0"}));
  {
    auto db = Database::Open(path);
    db->beginTrans();
    PrepareDatabase(*db);
    // The index names are taken now, on both tables.
    EXPECT_EQ(ErrorNumberOf([&] { db->execute("CREATE INDEX LeistungNr ON Behandlungen(LeistungNr)", kFailOnError); }),
              kDatabaseFailed);
    EXPECT_EQ(ErrorNumberOf([&] { db->execute("CREATE INDEX leistungnr ON LEISTUNGEN(LeistungNr)", kFailOnError); }),
              kDatabaseFailed);
    EXPECT_NO_THROW(db->execute("CREATE INDEX LeistungNr ON Behandlungen(LeistungNr)"));  // failure skipped
    db->commitTrans();
  }
  EXPECT_EQ(query("SELECT * FROM Einstellungen ORDER BY Einstellung"),
            (std::vector<std::string>{"Laufnummer2|7", "Sonst|8"}));
  EXPECT_EQ(test::ColumnTypes(path, "TarifeAlt"), test::ColumnTypes(path, "Tarife"));
  EXPECT_EQ(query("SELECT * FROM TarifeAlt ORDER BY KasseNr, LeistungNr"),
            query("SELECT * FROM Tarife ORDER BY KasseNr, LeistungNr"));
  EXPECT_EQ(query("SELECT KasseNr, Selected FROM Kassen ORDER BY KasseNr"), (std::vector<std::string>{"1|0", "2|0"}));
  EXPECT_EQ(query("SELECT BehandlungNr FROM Behandlungen"), std::vector<std::string>{"2"});
  EXPECT_EQ(query("SELECT PatientNr FROM Patienten"), std::vector<std::string>{"1"});
  EXPECT_EQ(query("SELECT PatientNr FROM Wartezimmer"), std::vector<std::string>{"2"});
  EXPECT_EQ(test::IndexNames(path),
            (std::vector<std::string>{"BEHANDLUNGEN|BEHANDLUNGEN.LEISTUNGNR", "LEISTUNGEN|LEISTUNGEN.LEISTUNGNR"}));
}

TEST_P(Statements, ValidityDateIsAddedOnce) {
  create(
      "ALTER TABLE Tarife DROP COLUMN GiltAb;"
      "INSERT INTO Tarife VALUES (3, 7, 10, 0, 7.5, 0, 'EUR'), (4, 7, 11, 0, 0, 0, 'EUR');");
  {
    auto db = Database::Open(path);
    db->beginTrans();
    PrepareDatabase(*db);
    EXPECT_EQ(ErrorNumberOf([&] { db->addDateField("Tarife", "giltab"); }), kDatabaseFailed);
    EXPECT_EQ(ErrorNumberOf([&] { db->addDateField("TARIFE", "währung"); }), kDatabaseFailed);
    // A second preparation finds the column and dates nothing.
    db->execute("UPDATE Tarife SET GiltAb=DateSerial(2026,1,1) WHERE KasseNr=4");
    PrepareDatabase(*db);
    db->commitTrans();
  }
  const std::vector<std::string> columns = test::ColumnTypes(path, "Tarife");
  ASSERT_EQ(columns.size(), 8u);
  // Access's date type is DATETIME.
  EXPECT_EQ(UpperCase(columns.back()), engine() == test::Engine::access ? "GILTAB|DATETIME" : "GILTAB|DATE");
  EXPECT_EQ(query("SELECT KasseNr, GiltAb FROM Tarife ORDER BY KasseNr"),
            (std::vector<std::string>{"3|2005-01-01", "4|2026-01-01"}));
}

// Text compared without regard to case, on either side of the operator, in
// IN, BETWEEN and LIKE: both sides in the reader's upper case, compared
// character by character.
TEST_P(Statements, ComparedTextFollowsTheReadersUpperCase) {
  create("INSERT INTO Kassen VALUES (1, 'Groß', NULL, 0), (2, 'straße', NULL, 0), (3, 'ﬁx', NULL, 0),"
         " (4, 'ǆz', NULL, 0), (5, 'ÄRZTE', NULL, 0), (6, 'aa', NULL, 0), (7, NULL, NULL, 0);");
  const struct {
    const char* condition;
    std::vector<std::string> kassen;
  } cases[] = {
      {"Kuerzel='GROß'", {"1"}},
      {"Kuerzel='STRASSE'", {}},
      {"'ärzte'=Kuerzel", {"5"}},
      {"Kuerzel<>'AA'", {"1", "2", "3", "4", "5"}},
      {"Kuerzel IN ('AA', 'ﬁX', ?)", {"3", "4", "6"}},
      {"Kuerzel NOT IN ('AA')", {"1", "2", "3", "4", "5"}},
      {"Kuerzel BETWEEN 'A' AND 'B'", {"6"}},
      {"Kuerzel>'Z'", {"3", "4", "5"}},
      {"UCASE(Kuerzel)='ﬁX'", {"3"}},
      {"Kuerzel LIKE 'gro*'", {"1"}},
      {"Kuerzel LIKE '[a-b]?'", {"6"}},
      {"Kuerzel LIKE 'STRASSE'", {}},
  };
  auto db = Database::Open(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    std::vector<Value> params;
    if (std::string_view(c.condition).find(", ?)") != std::string_view::npos) params.push_back(Value::Text("ǆZ"));
    std::vector<std::string> found;
    for (auto rows = db->openResultSet(std::string("SELECT * FROM Kassen WHERE ") + c.condition, params);
         !rows->atEnd(); rows->moveNext())
      found.push_back(std::to_string(rows->field("KasseNr").integer()));
    EXPECT_EQ(found, c.kassen);
  }
}

TEST_P(Statements, SchillingSurchargesBecomeEuroWithFourDecimals) {
  create(
      "INSERT INTO Tarife VALUES"
      " (3, 7, '2005-01-01', 10, 0, 100, 0, 'ATS'),"
      " (3, 7, '2006-01-01', 10, 0, 50, 0, NULL),"
      " (3, 7, '2007-01-01', 10, 0, 13.7603, 0, ''),"
      " (3, 7, '2008-01-01', 10, 0, 100, 0, 'EUR'),"
      " (4, 7, '2005-01-01', 10, 0, 100, 0, 'ATS'),"
      " (3, 8, '2005-01-01', 10, 0, 100, 0, 'ATS'),"
      " (0, 8, '2005-01-01', 10, 0, 100, 0, 'ATS');");
  {
    auto db = Database::Open(path);
    db->execute(SchillingConversion(3, 7), kFailOnError);
    db->execute(SchillingConversion(0, 8), kFailOnError);
  }
  EXPECT_EQ(query("SELECT KasseNr, LeistungNr, KassePreis, AufschlagPreis, {W}"
                  " FROM Tarife ORDER BY KasseNr, LeistungNr, GiltAb"),
            (std::vector<std::string>{
                "0|8|10|7.2673|EUR",
                "3|7|10|7.2673|EUR",
                "3|7|10|3.6336|EUR",
                "3|7|10|1|EUR",
                "3|7|10|100|EUR",
                "3|8|10|7.2673|EUR",
                "4|7|10|100|ATS",
            }));
  // SQLite keeps a whole amount as an integer, as its money columns do.
  if (engine() == test::Engine::sqlite) {
    EXPECT_EQ(query("SELECT typeof(AufschlagPreis) FROM Tarife ORDER BY KasseNr, LeistungNr, GiltAb"),
              (std::vector<std::string>{"real", "real", "real", "integer", "integer", "real", "integer"}));
  }
}

TEST_P(Statements, RepricingReachesOnlyUnbilledTreatmentsOfThePeriod) {
  const std::vector<Treatment> treatments = {
      {1, 3, 7, 0, "2025-03-15", "1.5"},            // first day: repriced
      {2, 3, 7, 2, "2025-06-30", "0", 1},           // last day, double tariff
      {3, 3, 7, 0, "2025-07-01", "0"},              // the day after the period
      {4, 3, 7, 0, "2025-03-14", "0"},              // before it
      {5, 3, 7, 1, "2025-04-01", "0"},              // another kind of service
      {6, 3, 7, 0, "2025-04-01", "0", 0, 1, 1, 0},  // billed already
      {7, 3, 7, 0, "2025-04-01", "0", 0, 0, 0, 0},  // not for the Kasse
      {8, 3, 7, 0, "2025-04-01", "0", 0, 1, 0, 1},  // deleted
      {9, 4, 7, 0, "2025-04-01", "0"},              // another Kasse
      {10, 3, 84, 0, "2024-12-15", "0"},            // 84: three months earlier (month 0)
      {11, 3, 84, 0, "2024-12-14", "0"},
      {12, 3, 100, 0, "2025-04-01", "0"},         // 100 and above: never
      {13, 3, 7, 0, "2025-05-01 10:30:00", "0"},  // with time of day
      {14, 5, 84, 0, "2024-11-01", "0"},          // 84 from February: month -1
      {15, 5, 84, 0, "2024-10-31", "0"},
      {16, 3, 8, 0, "2025-04-01", "0"},  // Kasse 0 stands for all above 0
      {17, 0, 8, 0, "2025-04-01", "0"},
  };
  std::string rows;
  for (const Treatment& t : treatments) rows += InsertOf(t);
  create(rows);
  {
    auto db = Database::Open(path);
    const Date from{2025, 3, 15}, end{2025, 7, 1};
    const Money m40 = Money::FromWhole(40), m10 = Money::FromWhole(10);
    db->execute(Repricing(3, 7, Money::FromUnits(125000), Money{}, from, end), kFailOnError);
    db->execute(Repricing(3, 84, m40, m10, from, end), kFailOnError);
    db->execute(Repricing(3, 100, m40, m10, from, end), kFailOnError);
    db->execute(Repricing(5, 84, m40, m10, Date{2025, 2, 1}, end), kFailOnError);
    db->execute(Repricing(0, 8, Money::FromUnits(99900), Money{}, from, end), kFailOnError);
  }
  EXPECT_EQ(query("SELECT BehandlungNr, GesamtPreis, KassenPreis, {W} FROM Behandlungen ORDER BY 1"),
            (std::vector<std::string>{
                "1|14|12.5|EUR",
                "2|25|25|EUR",
                "3|0|0|ATS",
                "4|0|0|ATS",
                "5|0|0|ATS",
                "6|0|0|ATS",
                "7|0|0|ATS",
                "8|0|0|ATS",
                "9|0|0|ATS",
                "10|40|30|EUR",
                "11|0|0|ATS",
                "12|0|0|ATS",
                "13|12.5|12.5|EUR",
                "14|40|30|EUR",
                "15|0|0|ATS",
                "16|9.99|9.99|EUR",
                "17|0|0|ATS",
            }));
}

TEST_P(Statements, HistoryRowsAreReadAndStoredByName) {
  create(
      "INSERT INTO Tarife VALUES (3, 7, '2025-01-01', 12, 0, 7.2673, 1, 'EUR'),"
      " (3, 7, '2024-01-01', NULL, NULL, NULL, NULL, NULL), (4, 7, '2024-01-01', 1, 1, 1, 1, 'EUR');");
  {
    auto db = Database::Open(path);
    auto rows = db->openResultSet(HistoryQuery(3, 7));
    ASSERT_FALSE(rows->atEnd());
    EXPECT_EQ(rows->field("giltab"), Value::Of(Date{2024, 1, 1}));
    EXPECT_TRUE(rows->field("währung").isNull());
    rows->moveNext();
    EXPECT_EQ(rows->field("GiltAb"), Value::Of(Date{2025, 1, 1}));
    EXPECT_EQ(rows->field("aufschlagpreis"), Value::Of(Money::FromUnits(72673)));
    EXPECT_EQ(rows->field("WÄHRUNG"), Value::Text("EUR"));
    rows->edit();
    rows->setField("kassepreis", Value::Of(Money::FromUnits(123456)));
    rows->setField("privatpreis", Value::Integer(0));
    rows->setField("mischleistung", Value::Integer(0));
    rows->setField("währung", Value::Text("EUR"));
    rows->update();
    rows->moveNext();
    EXPECT_TRUE(rows->atEnd());
    rows->addNew();
    rows->setField("kassenr", Value::Integer(3));
    rows->setField("leistungnr", Value::Integer(7));
    rows->setField("giltab", Value::Of(Date{2025, 7, 1}));
    rows->setField("aufschlagpreis", Value::Of(Money::FromUnits(72673)));
    rows->setField("kassepreis", Value::Of(Money::FromWhole(30)));
    rows->setField("währung", Value::Text("EUR"));
    rows->update();
    EXPECT_TRUE(rows->atEnd());
    rows->close();
  }
  EXPECT_EQ(
      query("SELECT * FROM Tarife ORDER BY KasseNr, GiltAb"),
      (std::vector<std::string>{"3|7|2024-01-01|NULL|NULL|NULL|NULL|NULL", "3|7|2025-01-01|12.3456|0|7.2673|0|EUR",
                                "3|7|2025-07-01|30|NULL|7.2673|NULL|EUR", "4|7|2024-01-01|1|1|1|1|EUR"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, Statements,
                         ::testing::Combine(::testing::ValuesIn(test::kEngines),
                                            ::testing::Values(kAsWritten, kCapitals)),
                         [](const auto& info) {
                           return test::NameOf(std::get<0>(info.param)) + std::get<1>(info.param).label;
                         });

// ---- Exclusive open --------------------------------------------------------

class SqliteDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(path, test::kEngineRows);
  }

  TempDir dir;
  const std::string path = dir / "Quintaro.mdb";
};

TEST_F(SqliteDatabase, MissingFileIsNotCreated) {
  const std::string missing = dir / "Fehlt.mdb";
  EXPECT_EQ(ErrorNumberOf([&] { Database::Open(missing); }), kDatabaseCantOpen);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SqliteDatabase, ReadOnlyFileIsRefused) {
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(ErrorNumberOf([&] { Database::Open(path); }), kDatabaseReadOnly);
}

TEST_F(SqliteDatabase, FileThatIsNoDatabaseIsRefused) {
  std::string text;
  while (text.size() < 8192) text += "Dies ist keine Datenbank. ";
  test::WriteFile(path, text);
  const Error error = ErrorOf([&] { Database::Open(path); });
  EXPECT_EQ(error.number(), kDatabaseNotADb);
  EXPECT_EQ(error.kind(), ErrorKind::kNotADatabase);
  EXPECT_EQ(test::ReadFile(path), text);
  // The header of a SQLite database before what is none: SQLite's own code.
  test::WriteFile(path, std::string("SQLite format 3", 16) + text);
  const Error damaged = ErrorOf([&] { Database::Open(path); });
  EXPECT_EQ(damaged.number(), kDatabaseNotADb) << damaged.description();
  EXPECT_EQ(damaged.kind(), ErrorKind::kNotADatabase);
}

TEST_F(SqliteDatabase, OpenFailsAtOnceWhileAnotherConnectionHoldsALock) {
  for (const std::string lock : {"BEGIN; SELECT count(*) FROM Tarife;", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
    SCOPED_TRACE(lock);
    OtherConnection other(path);
    ASSERT_EQ(other.exec(lock), SQLITE_OK);
    const Error error = ErrorOf([&] { Database::Open(path); });
    EXPECT_EQ(error.number(), kDatabaseBusy);
    EXPECT_EQ(error.kind(), ErrorKind::kLockedByOther);
  }
  auto db = Database::Open(path);
  EXPECT_EQ(ErrorNumberOf([&] { Database::Open(path); }), kDatabaseBusy);
}

TEST_F(SqliteDatabase, NobodyElseCanReadUntilClose) {
  auto db = Database::Open(path);
  OtherConnection other(path);
  EXPECT_EQ(other.exec("SELECT count(*) FROM Tarife"), SQLITE_BUSY);
  db->beginTrans();
  db->execute("UPDATE Kassen SET SELECTED=1", kFailOnError);
  db->commitTrans();
  EXPECT_EQ(other.exec("SELECT count(*) FROM Tarife"), SQLITE_BUSY);
  db->close();
  EXPECT_EQ(other.exec("SELECT count(*) FROM Tarife"), SQLITE_OK);
}

// ---- execute ----------------------------------------------------------------

TEST_F(SqliteDatabase, StatementThatEndsTheTransactionAlwaysRaises) {
  test::Exec(path, "CREATE TABLE Strikt (Wert INTEGER NOT NULL ON CONFLICT ROLLBACK);");
  {
    auto db = Database::Open(path);
    db->beginTrans();
    db->execute("UPDATE Kassen SET SELECTED=1", kFailOnError);
    EXPECT_NE(ErrorNumberOf([&] { db->execute("INSERT INTO Strikt (Wert) VALUES (NULL)"); }), 0);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(ErrorNumberOf([&] { db->commitTrans(); }), kDatabaseAborted);
  }
  EXPECT_EQ(QueryValue(path, "SELECT sum(Selected) FROM Kassen"), "0");
}

TEST_F(SqliteDatabase, FullDiskAlwaysRaises) {
  const std::string pages = QueryValue(path, "PRAGMA page_count");
  auto db = Database::Open(path);
  db->beginTrans();
  db->execute("PRAGMA max_page_count = " + pages, kFailOnError);  // the file cannot grow
  EXPECT_EQ(ErrorNumberOf([&] { db->execute("UPDATE Kassen SET Name = randomblob(100000)"); }), kDatabaseFull);
}

// A trial run that changes far more pages than it keeps in memory reads
// back what it wrote (the changed pages and the journal's originals go to a
// temporary file of its own beyond that), and the practice file and its
// folder stay as they were.
TEST_F(SqliteDatabase, ATrialRunThatChangesManyPagesReadsBackWhatItWrote) {
  test::Exec(path,
             "CREATE TABLE Gross (id INTEGER PRIMARY KEY, b BLOB);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
             " INSERT INTO Gross SELECT i, zeroblob(10000) FROM n;");
  const std::string before = test::ReadFile(path);
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> folder = listing();
  {
    auto db = Database::Open(path, OpenMode::trialRun);
    db->beginTrans();
    EXPECT_EQ(db->execute("UPDATE Gross SET b = CAST(printf('%.10000d', id * 7) AS BLOB)", kFailOnError), 3000);
    EXPECT_EQ(db->execute("UPDATE Kassen SET Name = (SELECT count(*) FROM Gross WHERE b = CAST(printf('%.10000d', "
                          "id * 7) AS BLOB)) WHERE KasseNr = 1",
                          kFailOnError),
              1);
    auto kasse = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr = 1");
    EXPECT_EQ(kasse->field("Name").text(), "3000");
    kasse->close();
    EXPECT_EQ(listing(), folder);
    db->rollback();
    EXPECT_EQ(db->execute("UPDATE Kassen SET Name = (SELECT count(*) FROM Gross WHERE b = zeroblob(10000)) WHERE "
                          "KasseNr = 1"),
              1);
    auto again = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr = 1");
    EXPECT_EQ(again->field("Name").text(), "3000");
    again->close();
    db->close();
  }
  EXPECT_EQ(test::ReadFile(path), before);
  EXPECT_EQ(listing(), folder);
}

// ---- Statement trace -------------------------------------------------------

TEST_F(SqliteDatabase, TraceRecordsEachStatementOnOneLine) {
  const std::string tracePath = dir / "trace.sql";
  ASSERT_EQ(setenv("TARIFUPDATE_SQL_TRACE", tracePath.c_str(), 1), 0);
  {
    auto db = Database::Open(path);
    db->execute("UPDATE Kassen\nSET SELECTED=0", kFailOnError);
    // Statements of one shape, each recorded with its own literals.
    db->execute("UPDATE Kassen SET Name='x' WHERE KasseNr=3 AND 1.50<>2", kFailOnError);
    db->execute("UPDATE Kassen SET Name='O''Neil' WHERE KasseNr=4 AND 2.50<>2", kFailOnError);
    db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=1")->close();
    auto rows = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=?", {Value::Integer(2)});
    rows->edit();
    rows->setField("Name", Value::Text("a\\b"));
    rows->update();
  }
  unsetenv("TARIFUPDATE_SQL_TRACE");
  const std::string trace = test::ReadFile(tracePath);
  EXPECT_NE(trace.find("\nUPDATE \"Kassen\"\\nSET \"Selected\"=0\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\nSELECT rowid, * FROM \"Kassen\" WHERE \"KasseNr\"=2 ORDER BY \"KasseNr\" NULLS FIRST\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("\nUPDATE \"Kassen\" SET \"Name\" = 'a\\\\b' WHERE rowid = 2\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\nUPDATE \"Kassen\" SET \"Name\"='x' WHERE \"KasseNr\"=3 AND 1.50<>2\n"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("\nUPDATE \"Kassen\" SET \"Name\"='O''Neil' WHERE \"KasseNr\"=4 AND 2.50<>2\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("\nSELECT rowid, * FROM \"Kassen\" WHERE \"KasseNr\"=1 ORDER BY \"KasseNr\" NULLS FIRST\n"),
            std::string::npos)
      << trace;
}

// A literal passed as a parameter of its statement's shape is the value
// SQLite reads for it as written, to the last bit and of the same type; an
// integer beyond 64 bits is a real number, as SQLite reads it.
TEST_F(SqliteDatabase, LiteralsKeepTheValueSqliteReadsForThem) {
  test::Exec(path, "CREATE TABLE Werte (id INTEGER PRIMARY KEY, v)");
  const std::vector<std::string> literals = {"13.7603", "0.1", "12.5000", "1e3", "2.2250738585072011e-308",
                                             "1.7976931348623157e308", "0.30000000000000004", "123456789.123456789",
                                             "9223372036854775807", "92233720368547758070", "7", "'7'", "'12.50'"};
  {
    auto db = Database::Open(path);
    for (size_t i = 0; i < literals.size(); ++i) {
      db->execute("INSERT INTO Werte (id, v) VALUES (" + std::to_string(i + 1) + ", " + literals[i] + ")",
                  kFailOnError);
    }
  }
  for (size_t i = 0; i < literals.size(); ++i) {
    SCOPED_TRACE(literals[i]);
    EXPECT_EQ(QueryValue(path, "SELECT typeof(v) = typeof(" + literals[i] + ") AND v = " + literals[i] +
                                   " FROM Werte WHERE id = " + std::to_string(i + 1)),
              "1");
  }
}

}  // namespace
}  // namespace tu::db
