// The pure parts of the ODBC engine: text at the API's edge, connection
// strings and the passwords in them, connection files and Access files,
// SQLSTATEs as numbers, parameters written into the trace, the server's
// records and arrays.
#if TARIFUPDATE_HAVE_ODBC

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "db/file_start.h"
#include "db/odbc/connection.h"
#include "db/odbc/connection_string.h"
#include "db/odbc/diagnostics.h"
#include "db/odbc/server_batch.h"
#include "db/odbc/values.h"
#include "db/odbc/wide.h"
#include "db/storage.h"
#include "tests/test_support.h"

namespace tu::db::odbc {
namespace {

TEST(OdbcText, Utf8AndUtf16BothWays) {
  struct Case {
    std::string utf8;
    std::vector<SQLWCHAR> utf16;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"Kasse", {'K', 'a', 's', 's', 'e'}},
      {"Währung €", {'W', 0xE4, 'h', 'r', 'u', 'n', 'g', ' ', 0x20AC}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},  // beyond the first plane: a surrogate pair
  };
  for (const Case& c : cases) {
    const WideString wide = Widen(c.utf8);
    EXPECT_EQ(std::vector<SQLWCHAR>(wide.begin(), wide.end()), c.utf16) << c.utf8;
    EXPECT_EQ(Narrow(wide), c.utf8);
  }
  // What is not UTF-8, and a surrogate without its partner, become U+FFFD.
  EXPECT_EQ(Widen("a\xFF"), (WideString{'a', 0xFFFD}));
  const SQLWCHAR lone[] = {'x', 0xD800, 'y'};
  EXPECT_EQ(Narrow(lone, 3), "x\xEF\xBF\xBDy");
}

TEST(OdbcConnectionStrings, PasswordsAreFoundInAnyCaseAsReadAndAsWritten) {
  struct Case {
    std::string connectionString, text, redacted;
  };
  const std::vector<Case> cases = {
      {"DSN=Praxis;UID=anna;PWD=Geheim1", "x Geheim1 y", "x *** y"},
      {"Driver={PostgreSQL Unicode};pwd=kl3in;Database=p", "[28P01] kl3in", "[28P01] ***"},
      {"Driver=x;Pwd={a;b}}c};Uid=u", "a;b}c and {a;b}}c}", "*** and ***"},
      {"Driver=x;Password=lang-genug", "lang-genug", "***"},
      {"DSN=Praxis;Uid=anna", "nothing to hide", "nothing to hide"},
  };
  for (const Case& c : cases) EXPECT_EQ(SecretsOf(c.connectionString).redact(c.text), c.redacted) << c.connectionString;
}

TEST(OdbcConnectionStrings, AValueCannotAddAnAttribute) {
  struct Case {
    std::string value, written;
  };
  const std::vector<Case> cases = {
      {"/mnt/w/Quintaro/Quintaro.mdb", "/mnt/w/Quintaro/Quintaro.mdb"},
      {"W:\\a;Exclusive=0", "{W:\\a;Exclusive=0}"},
      {"a}b", "{a}}b}"},
      {"{x}", "{{x}}}"},
      {" lead", "{ lead}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeValue(c.value), c.written);
    const auto attributes = Attributes(AccessConnectionString(c.value, "Microsoft Access Driver (*.mdb, *.accdb)"));
    ASSERT_EQ(attributes.size(), 3u) << c.value;
    EXPECT_EQ(attributes[0].second, "Microsoft Access Driver (*.mdb, *.accdb)");
    EXPECT_EQ(attributes[1], std::make_pair(std::string("DBQ"), c.value));
    EXPECT_EQ(attributes[2], std::make_pair(std::string("Exclusive"), std::string("1")));
  }
}

TEST(OdbcConnectionFiles, TheFirstLineNamesTheConnection) {
  struct Case {
    std::string bytes;
    std::optional<std::string> connectionString;
  };
  const std::vector<Case> cases = {
      {"odbc:DSN=Praxis\n", "DSN=Praxis"},
      {"# Quintaro\n\n  odbc: Driver={PostgreSQL Unicode};Database=q  \r\nlater\n", "Driver={PostgreSQL Unicode};Database=q"},
      {"\xEF\xBB\xBFodbc:DSN=Praxis\r\n", "DSN=Praxis"},
      {"\xEF\xBB\xBF# comment\nodbc:DSN=P", "DSN=P"},
      {"host=server dbname=q\n", std::nullopt},  // libpq's
      {"ODBC:DSN=Praxis", std::nullopt},
      {"", std::nullopt},
      {std::string("odbc:\0DSN", 9), std::nullopt},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    test::WriteFile(dir / "Quintaro.mdb", c.bytes);
    EXPECT_EQ(ReadConnectionFile(dir / "Quintaro.mdb"), c.connectionString) << c.bytes;
  }
}

TEST(OdbcConnectionFiles, DatabaseFilesAreKnownByTheirHeader) {
  struct Case {
    std::string bytes;
    bool access, sqlite;
  };
  const std::vector<Case> cases = {
      {std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(2000, '\0'), true, false},
      {std::string("\0\1\0\0Standard ACE DB\0", 20), true, false},
      {std::string("SQLite format 3\0", 16) + std::string(100, '\1'), false, true},
      {"SQLite format 3", false, false},
      {std::string("\0\1\0\0Standard Jet D", 18), false, false},
      {"Standard Jet DB", false, false},
      {"", false, false},
  };
  test::TempDir dir;
  for (const std::string name : {"Quintaro.mdb", "Praxis Wörgl.mdb"}) {
    for (const Case& c : cases) {
      test::WriteFile(dir / name, c.bytes);
      EXPECT_EQ(IsAccessFile(dir / name), c.access) << name << ": " << c.bytes.substr(0, 20);
      EXPECT_EQ(IsSqliteFile(dir / name), c.sqlite) << name << ": " << c.bytes.substr(0, 20);
    }
  }
  // A folder, and nothing at all, are neither.
  EXPECT_FALSE(IsSqliteFile(dir.path()));
  EXPECT_FALSE(IsAccessFile(dir / "fehlt.mdb"));
}

TEST(OdbcErrors, SqlStatesTakeTheNumbersOfTheErrorTable) {
  struct Case {
    const char* state;
    int number;
  };
  const std::vector<Case> cases = {
      {"HYT00", kDatabaseBusy},     {"55P03", kDatabaseBusy},       {"40001", kDatabaseBusy},
      {"08001", kDatabaseCantOpen}, {"28000", kDatabaseCantOpen},   {"28P01", kDatabaseCantOpen},
      {"IM002", kDatabaseCantOpen}, {"08S01", kDatabaseIoError},    {"08003", kDatabaseIoError},
      {"57P01", kDatabaseIoError},  {"08006", kDatabaseIoError},    {"HY001", kDatabaseNoMemory},
      {"53100", kDatabaseFull},     {"25006", kDatabaseReadOnly},   {"23000", kDatabaseConstraint},
      {"42S02", kDatabaseFailed},   {"42S22", kDatabaseFailed},     {"42P01", kDatabaseFailed},
      {"HY000", kDatabaseFailed},   {"08P01", kDatabaseFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberOfSqlState(c.state), c.number) << c.state;
}

TEST(OdbcErrors, SqlStatesTakeTheirKindWithTheNameTheMessageQuotes) {
  struct Case {
    Diagnostic diagnostic;
    ErrorKind kind;
    std::string object;
  };
  const std::vector<Case> cases = {
      {{"42S02", -1305, "[Microsoft][ODBC Microsoft Access Driver] Could not find 'Tarife'."}, ErrorKind::kMissingTable,
       "Tarife"},
      {{"42S22", -3010, "Unknown column \"GiltAb\""}, ErrorKind::kMissingColumn, "GiltAb"},
      {{"42P01", 7, "ERROR: relation \"tarife\" does not exist"}, ErrorKind::kMissingTable, "tarife"},
      {{"42703", 7, "ERROR: column \"giltab\" does not exist"}, ErrorKind::kMissingColumn, "giltab"},
      {{"HYT00", 0, "Timeout expired"}, ErrorKind::kLockedByOther, ""},
      {{"55P03", 7, "ERROR: could not obtain lock"}, ErrorKind::kLockedByOther, ""},
      {{"08S01", 0, "Communication link failure"}, ErrorKind::kConnectionLost, ""},
      {{"28P01", 0, "password authentication failed"}, ErrorKind::kLoginRefused, ""},
      {{"22012", 7, "ERROR: division by zero"}, ErrorKind::kNone, ""},
  };
  for (const Case& c : cases) {
    const Error error = WithKindOf(Error(kDatabaseFailed, "x"), c.diagnostic);
    EXPECT_EQ(error.kind(), c.kind) << c.diagnostic.sqlState;
    EXPECT_EQ(error.object(), c.object) << c.diagnostic.sqlState;
  }
}

TEST(OdbcTrace, ParametersAreWrittenInAsLiterals) {
  const Statement statement{"UPDATE t SET a = ?, b = '?' WHERE c = ? AND d = ?",
                            {{"O'Brien"}, {std::nullopt}, {"12.5", SQL_DECIMAL}}};
  EXPECT_EQ(WithParameters(statement), "UPDATE t SET a = 'O''Brien', b = '?' WHERE c = NULL AND d = '12.5'");
}

// A row that comes as the server's record gives back each field as the
// server wrote it: NULL for nothing between the commas, the text of a
// quoted field with its doubled quotes and backslashes single again.
TEST(OdbcRecords, FieldsComeBackAsTheServerWroteThem) {
  using Fields = std::vector<std::optional<std::string>>;
  const std::pair<std::string, std::optional<Fields>> cases[] = {
      {"(1,abc,2024-05-01)", Fields{"1", "abc", "2024-05-01"}},
      {"(,1,)", Fields{std::nullopt, "1", std::nullopt}},
      {"()", Fields{std::nullopt}},
      {R"r("",x)r", std::nullopt},
      {R"r(("",x))r", Fields{"", "x"}},
      {R"r(("a b","x,y","(z)","""q""","back\\slash\\",NULL))r",
       Fields{"a b", "x,y", "(z)", "\"q\"", "back\\slash\\", "NULL"}},
      {"(\"zwei\r\nZeilen\",Grüße)", Fields{"zwei\r\nZeilen", "Grüße"}},
      {R"r(("(0,2)",727))r", Fields{"(0,2)", "727"}},
      {"(1,2", std::nullopt},
      {R"r(("open))r", std::nullopt},
      {R"r(("a"b))r", std::nullopt},
      {R"r(("a\))r", std::nullopt},
  };
  for (const auto& [record, fields] : cases) EXPECT_EQ(RecordFields(record), fields) << record;
}

// The values of queries that go as one travel as arrays, each element
// quoted, so that none can end the array or its element early.
TEST(OdbcRecords, ArraysQuoteEachValue) {
  const std::optional<std::string> one = "1", tricky = "a\"b\\c,}", none;
  EXPECT_EQ(server::ArrayText({&one, &none, &tricky}), R"r({"1",NULL,"a\"b\\c,}"})r");
}

// Only a single-row insert whose values are all numbers of a known type
// goes with others of its shape as one; anything after its row, a second
// row or a query keeps it apart.
TEST(OdbcRecords, OnlySingleRowInsertsOfNumbersGoAsOne) {
  const std::vector<Parameter> numbers = {{"1", SQL_INTEGER}, {"2.5", SQL_NUMERIC}};
  EXPECT_EQ(ManyInsert({R"r(INSERT INTO "t" ("a", "b") VALUES (CAST(? AS integer), (SELECT CAST(? AS numeric) * 2)))r",
                        numbers}),
            R"r(WITH tarifupdate_rows AS (INSERT INTO "t" ("a", "b") SELECT CAST(tarifupdate_each.p1 AS integer), )r"
            R"r((SELECT CAST(tarifupdate_each.p2 AS numeric) * 2) FROM unnest($1::integer[], $2::numeric[]) WITH )r"
            R"r(ORDINALITY AS tarifupdate_each(p1, p2, n) ORDER BY tarifupdate_each.n RETURNING 1) SELECT 1 / )r"
            R"r(CAST(count(*) = $3::bigint AS integer) FROM tarifupdate_rows)r");
  const std::string apart[] = {
      R"r(INSERT INTO "t" ("a", "b") VALUES (CAST(? AS integer), CAST(? AS numeric)) RETURNING ctid)r",
      R"r(INSERT INTO "t" ("a", "b") VALUES (CAST(? AS integer), 1), (CAST(? AS numeric), 2))r",
      R"r(INSERT INTO "t" ("a", "b") SELECT CAST(? AS integer), CAST(? AS numeric))r",
      R"r(INSERT INTO "t" ("a) VALUES (", "b") SELECT CAST(? AS integer), CAST(? AS numeric))r",
      R"r(UPDATE "t" SET "a" = CAST(? AS integer), "b" = CAST(? AS numeric))r",
  };
  for (const std::string& sql : apart) EXPECT_EQ(ManyInsert({sql, numbers}), std::nullopt) << sql;
}

// Values and literals reach the driver in the types it documents: money
// as NUMERIC with scale 4, a decimal literal with its own scale, dates as
// timestamps, yes/no as bits, an integer as a long integer while it fits.
TEST(OdbcValues, ValuesAndLiteralsTakeTheTypesTheDriverDocuments) {
  struct Case {
    Parameter param;
    std::optional<std::string> text;
    SQLSMALLINT sqlType, scale;
  };
  using Kind = JetLiteral::Kind;
  const Case cases[] = {
      {ParameterOf(Value::Of(ParseMoney("12.5")), Binding::typed), "12.5", SQL_NUMERIC, 4},
      {ParameterOf(Value::Of(ParseMoney("12.5")), Binding::inferred), "12.5", SQL_NUMERIC, 4},
      {ParameterOf(Value::Of(Date{2026, 1, 31}), Binding::typed), "2026-01-31", SQL_TYPE_TIMESTAMP, 4},
      {ParameterOf(Value::Of(Date{2026, 1, 31}), Binding::inferred), "2026-01-31", SQL_WVARCHAR, 4},
      {ParameterOf(Value::Boolean(true), Binding::typed), "1", SQL_BIT, 4},
      {ParameterOf(Value::Integer(7), Binding::typed), "7", SQL_INTEGER, 4},
      {ParameterOf(Value::Integer(4294967296), Binding::typed), "4294967296", SQL_NUMERIC, 0},
      {ParameterOf(Value(), Binding::typed), std::nullopt, SQL_WVARCHAR, 4},
      {ParameterOf(JetLiteral{Kind::decimal, "13.7603"}), "13.7603", SQL_NUMERIC, 4},
      {ParameterOf(JetLiteral{Kind::decimal, "0.000001"}), "0.000001", SQL_NUMERIC, 6},
      {ParameterOf(JetLiteral{Kind::decimal, "1e3"}), "1e3", SQL_DOUBLE, 4},
      {ParameterOf(JetLiteral{Kind::integer, "84"}), "84", SQL_INTEGER, 4},
      {ParameterOf(JetLiteral{Kind::integer, "99999999999999999999"}), "99999999999999999999", SQL_NUMERIC, 0},
      {ParameterOf(JetLiteral{Kind::text, "O'Neil"}), "O'Neil", SQL_WVARCHAR, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.param.text, c.text) << c.text.value_or("NULL");
    EXPECT_EQ(c.param.sqlType, c.sqlType) << c.text.value_or("NULL");
    if (c.sqlType == SQL_NUMERIC) {
      EXPECT_EQ(c.param.scale, c.scale) << *c.text;
    }
  }
}

}  // namespace
}  // namespace tu::db::odbc

#endif
