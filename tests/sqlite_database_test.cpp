#include "db/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "db/jet/like.h"
#include "import/history.h"
#include "import/import_tariffs.h"
#include "import/repricing.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "tests/test_support.h"

namespace tu::db {

// Readable values in failure messages.
void PrintTo(const Value& value, std::ostream* out) {
  if (value.isNull()) *out << "null";
  if (value.isInteger()) *out << "integer " << value.integer();
  if (value.isMoney()) *out << "money " << value.money().units << "/10000";
  if (value.isDate()) *out << "date " << value.date().stored();
  if (value.isBoolean()) *out << "boolean " << value.boolean();
  if (value.isText()) *out << "text \"" << value.text() << "\"";
  if (value.isReal()) *out << "real " << value.real();
}

namespace {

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

template <typename F>
int ErrorNumberOf(F operation) {
  try {
    operation();
  } catch (const Error& error) {
    return error.number();
  }
  return 0;
}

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
  if (engine == test::Engine::postgres) ReplaceAll(schema, "Datum            DATE", "Datum            DATETIME");
  test::Exec(path, schema + extraSql);
  if (engine == test::Engine::postgres) test::MoveToServer(path);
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
std::string SchillingConversion(int kasseNr, int leistungNr) {
  return SchillingConversionStatement(TariffUpdate{static_cast<int16_t>(kasseNr), static_cast<int16_t>(leistungNr)});
}

std::string HistoryQuery(int kasseNr, int leistungNr) {
  return tu::HistoryQuery(TariffUpdate{static_cast<int16_t>(kasseNr), static_cast<int16_t>(leistungNr)});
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
  EXPECT_EQ(UpperCase(columns.back()), engine() == test::Engine::sqlite ? "GILTAB|DATE" : "GILTAB|DATE");
  EXPECT_EQ(query("SELECT KasseNr, GiltAb FROM Tarife ORDER BY KasseNr"),
            (std::vector<std::string>{"3|2005-01-01", "4|2026-01-01"}));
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
                "0|8|10|100|ATS",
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
              (std::vector<std::string>{"integer", "real", "real", "integer", "integer", "real", "integer"}));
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
                         ::testing::Combine(::testing::Values(test::Engine::sqlite, test::Engine::postgres),
                                            ::testing::Values(kAsWritten, kCapitals)),
                         [](const auto& info) {
                           return test::NameOf(std::get<0>(info.param)) + std::get<1>(info.param).label;
                         });

// ---- Exclusive open --------------------------------------------------------

// The rows of the engine tests: Kassen whose abbreviations need quoting and
// an umlaut, and two tariffs.
const char* kEngineRows =
    "INSERT INTO Kassen VALUES (1, 'A', 'Kasse A', 0), (2, 'O''Neil', 'Kasse B', 0), (3, 'Öbb', 'Kasse C', 0);"
    "INSERT INTO Tarife VALUES (1, 1, '2025-01-01', 10, 0, 0, 0, 'EUR'), (1, 2, '2025-01-01', 20, 0, 0, 0, 'EUR');";

class SqliteDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(path, kEngineRows);
  }

  TempDir dir;
  const std::string path = dir / "Quintaro.mdb";
};

// The same practice on either engine, for the contract that both keep.
class EngineContract : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(path, kEngineRows, GetParam());
  }
  bool onSqlite() const { return GetParam() == test::Engine::sqlite; }

  TempDir dir;
  const std::string path = dir / "Quintaro.mdb";
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineContract, ::testing::Values(test::Engine::sqlite, test::Engine::postgres),
                         [](const auto& info) { return test::NameOf(info.param); });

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
  EXPECT_EQ(ErrorNumberOf([&] { Database::Open(path); }), kDatabaseNotADb);
  EXPECT_EQ(test::ReadFile(path), text);
}

TEST_F(SqliteDatabase, OpenFailsAtOnceWhileAnotherConnectionHoldsALock) {
  for (const std::string lock : {"BEGIN; SELECT count(*) FROM Tarife;", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
    SCOPED_TRACE(lock);
    OtherConnection other(path);
    ASSERT_EQ(other.exec(lock), SQLITE_OK);
    EXPECT_EQ(ErrorNumberOf([&] { Database::Open(path); }), kDatabaseBusy);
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

TEST_F(SqliteDatabase, StatementThatEndsTheTransactionAlwaysRaises) {
  test::Exec(path, "CREATE TABLE Strikt (Wert INTEGER NOT NULL ON CONFLICT ROLLBACK);");
  {
    auto db = Database::Open(path);
    db->beginTrans();
    db->execute("UPDATE Kassen SET SELECTED=1", kFailOnError);
    EXPECT_NE(ErrorNumberOf([&] { db->execute("INSERT INTO Strikt (Wert) VALUES (NULL)"); }), 0);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(ErrorNumberOf([&] { db->commitTrans(); }), kDatabaseError + SQLITE_ABORT);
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

// ---- Result sets -----------------------------------------------------------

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
    ASSERT_EQ(setenv("TARIFUPDATE_SQL_TRACE", tracePath.c_str(), 1), 0);
    auto db = Database::Open(path);
    unsetenv("TARIFUPDATE_SQL_TRACE");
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

// ---- Transactions ----------------------------------------------------------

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

// ---- Statement trace -------------------------------------------------------

TEST_F(SqliteDatabase, TraceRecordsEachStatementOnOneLine) {
  const std::string tracePath = dir / "trace.sql";
  ASSERT_EQ(setenv("TARIFUPDATE_SQL_TRACE", tracePath.c_str(), 1), 0);
  {
    auto db = Database::Open(path);
    db->execute("UPDATE Kassen\nSET SELECTED=0", kFailOnError);
    auto rows = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=?", {Value::Integer(2)});
    rows->edit();
    rows->setField("Name", Value::Text("a\\b"));
    rows->update();
  }
  unsetenv("TARIFUPDATE_SQL_TRACE");
  const std::string trace = test::ReadFile(tracePath);
  EXPECT_NE(trace.find("\nUPDATE \"Kassen\"\\nSET \"Selected\"=0\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\nSELECT rowid, * FROM \"Kassen\" WHERE \"KasseNr\"=2\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\nUPDATE \"Kassen\" SET \"Name\" = 'a\\\\b' WHERE rowid = 2\n"), std::string::npos) << trace;
}

}  // namespace
}  // namespace tu::db
