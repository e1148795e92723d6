// The pure parts of the PostgreSQL engine: the server's errors as numbers,
// passwords found in connection strings, money in the server's text form,
// Jet's LIKE as a regular expression, parameters written into the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "db/postgres/connection.h"
#include "db/postgres/errors.h"
#include "db/postgres/values.h"
#include "db/server/dialect.h"

namespace tu::db::postgres {
namespace {

using server::LikeRegex;
using server::NumberOfSqlState;

TEST(PostgresErrors, SqlStatesTakeTheNumbersOfTheErrorTable) {
  struct Case {
    const char* state;
    int number;
  };
  const std::vector<Case> cases = {
      {"55P03", kDatabaseBusy},       {"40P01", kDatabaseBusy},      {"40001", kDatabaseBusy},
      {"53100", kDatabaseFull},       {"53200", kDatabaseNoMemory},  {"53300", kDatabaseCantOpen},
      {"58030", kDatabaseIoError},    {"58P01", kDatabaseIoError},   {"XX001", kDatabaseCorrupt},
      {"XX002", kDatabaseCorrupt},    {"08006", kDatabaseIoError},   {"57P01", kDatabaseIoError},
      {"57P02", kDatabaseIoError},    {"08P01", kDatabaseFailed},    {"25006", kDatabaseReadOnly},
      {"25P02", kDatabaseAborted},    {"23502", kDatabaseConstraint}, {"23503", kDatabaseConstraint},
      {"42P01", kDatabaseFailed},     {"42703", kDatabaseFailed},    {"22012", kDatabaseFailed},
      {"57P03", kDatabaseIoError},    {"57P04", kDatabaseIoError},   {"57P05", kDatabaseIoError},
      {"57014", kDatabaseFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberOfSqlState(c.state), c.number) << c.state;
}

TEST(PostgresErrors, PasswordsAreFoundAsReadAndAsWritten) {
  struct Case {
    std::string conninfo, text, redacted;
  };
  const std::vector<Case> cases = {
      {"host=h password=Geheim1 dbname=d", "x Geheim1 y", "x *** y"},
      {"host=h password='Ge heim' dbname=d", "a Ge heim b 'Ge", "a *** b ***"},
      {"postgresql://anna:Ge%40heim@host/db", "Ge@heim and Ge%40heim", "*** and ***"},
      {"postgres://anna:x@/db?host=/tmp&password=y2", "x y2 x", "*** *** ***"},
      {"host=h dbname=d", "nothing to hide", "nothing to hide"},
  };
  for (const Case& c : cases) EXPECT_EQ(SecretsOf(c.conninfo).redact(c.text), c.redacted) << c.conninfo;
}

TEST(PostgresValues, MoneyInTheServersTextForm) {
  struct Case {
    const char* text;
    int64_t units;
    const char* canonical;
  };
  const std::vector<Case> cases = {
      {"12.5000", 125000, "12.5"},   {"-0.0500", -500, "-0.05"}, {"7", 70000, "7"},
      {"0.0000", 0, "0"},            {"1.23455", 12346, "1.2346"},  // a half: to the even neighbour
      {"1.23445", 12344, "1.2344"},  {"1.234450001", 12345, "1.2345"}, {"-1.23455", -12346, "-1.2346"},
      {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseMoney(c.text).units, c.units) << c.text;
    EXPECT_EQ(MoneyText(Money::FromUnits(c.units)), c.canonical) << c.text;
  }
  for (const char* bad : {"", "-", "1.2.3", "12,5", "NaN", "1e5"}) EXPECT_THROW(ParseMoney(bad), Error) << bad;
  EXPECT_THROW(ParseMoney("922337203685477.5808"), Error);
}

TEST(PostgresDialect, LikePatternsBecomeAnchoredRegularExpressions) {
  struct Case {
    const char* pattern;
    const char* regex;
  };
  const std::vector<Case> cases = {
      {"Laufnummer", "^Laufnummer$"},    {"Lauf*", "^Lauf.*$"},        {"?a#", "^.a[0-9]$"},
      {"[a-c]x", "^[a-c]x$"},           {"[!a-c]", "^[^a-c]$"},       {"[!]", "^[!]$"},
      {"[a-]", "^[a\\-]$"},             {"[]x", "^(?!)x$"},           {"a.b(c)+$^|{", "^a\\.b\\(c\\)\\+\\$\\^\\|\\{$"},
      {"[ä-ö]ü", "^[ä-ö]ü$"},           {"[\\^]", "^[\\\\\\^]$"},      {"[x", "^\\[x$"},
  };
  for (const Case& c : cases) EXPECT_EQ(LikeRegex(c.pattern), c.regex) << c.pattern;
}

TEST(PostgresConnection, TheTraceFillsInTheParametersOutsideQuotes) {
  const Command command{"UPDATE t SET a = $1, \"$2\" = '$2', b = $2 WHERE c = $10", {"O'Neil", std::nullopt}, true};
  EXPECT_EQ(WithParameters(command), "UPDATE t SET a = 'O''Neil', \"$2\" = '$2', b = NULL WHERE c = $10");
}

}  // namespace
}  // namespace tu::db::postgres
