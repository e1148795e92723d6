// Reading, converting and writing the amounts of the tariff files.
#include "import/amounts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace tu {
namespace {

struct AmountCase {
  std::string text;
  int64_t units;  // ParseAmount's value in ten-thousandths
  std::string currency;
  int64_t euroUnits;  // EuroAmount
};

const std::vector<AmountCase> kAmounts = {
    {"12,50 €", 125000, "EUR", 125000},
    {"172", 1720000, "ATS", 124997},  // 172 / 13.7603 = 12.49972...
    {"1.000", 10000000, "ATS", 726728},
    {"1.234,56 €", 12345600, "EUR", 12345600},
    {"4,5", 45000, "ATS", 3270},
    {"12,345", 123400, "ATS", 8968},  // further decimals are dropped, not rounded
    {"12", 120000, "ATS", 8721},
    {"12,", 120000, "ATS", 8721},
    {"13,76 €", 137600, "EUR", 137600},
    {"13,7603", 137600, "ATS", 10000},
    {"0", 0, "ATS", 0},
    {"  7  €", 70000, "EUR", 70000},
    {"7€", 70000, "EUR", 70000},
    {" 40,00 ", 400000, "ATS", 29069},
    {"+3,10 €", 31000, "EUR", 31000},
    {"1.000.000,99 €", 10000009900, "EUR", 10000009900},
    {"12, 5", 120500, "ATS", 8757},  // a blank before the digit: five hundredths
    // Blanks after the field change nothing: still tenths, still euro.
    {"4,5 ", 45000, "ATS", 3270},
    {"12,50 € ", 125000, "EUR", 125000},
    {" 1.234,56 €  ", 12345600, "EUR", 12345600},
    // The decimals take the sign of the amount.
    {"-5,50", -55000, "ATS", -3997},
    {"-0,01 €", -100, "EUR", -100},
    {"-1.234,56 €", -12345600, "EUR", -12345600},
    {"-172", -1720000, "ATS", -124997},
    {"-0", 0, "ATS", 0},
    // A dash for the decimals: a whole amount.
    {"12,-", 120000, "ATS", 8721},
    {"12,--", 120000, "ATS", 8721},
    {"12,- €", 120000, "EUR", 120000},
    {"12,--€", 120000, "EUR", 120000},
    {"172,-", 1720000, "ATS", 124997},
    {"1.250,- €", 12500000, "EUR", 12500000},
    {"-12,- €", -120000, "EUR", -120000},
    {"12,-0", 120000, "ATS", 8721},
    // The limits of Money.
    {"922.337.203.685.477,58 €", 9223372036854775800, "EUR", 9223372036854775800},
    {"-922337203685477,58 €", -9223372036854775800, "EUR", -9223372036854775800},
};

TEST(Amounts, ParseAmountAndEuroAmount) {
  for (const AmountCase& c : kAmounts) {
    SCOPED_TRACE(c.text);
    const ParsedAmount parsed = ParseAmount(c.text);
    EXPECT_EQ(parsed.value.units, c.units);
    EXPECT_EQ(parsed.currency, c.currency);
    EXPECT_EQ(EuroAmount(c.text).units, c.euroUnits);
  }
}

struct FailureCase {
  std::string text;
  int number;
};

TEST(Amounts, TextsThatAreNoAmountFail) {
  const std::vector<FailureCase> cases = {
      {"", kTypeMismatch},
      {"€", kTypeMismatch},
      {"  €", kTypeMismatch},
      {" € ", kTypeMismatch},
      {"abc", kTypeMismatch},
      {"12,5x", kTypeMismatch},
      {"12,x5 €", kTypeMismatch},
      {"12,-5", kTypeMismatch},
      {"12,-x €", kTypeMismatch},
      {"12,x-", kTypeMismatch},
      {"12,ab", kTypeMismatch},
      {"12,+-", kTypeMismatch},
      {"-,-", kTypeMismatch},
      {",50 €", kTypeMismatch},
      {"-", kTypeMismatch},
      {"-,50", kTypeMismatch},
      {"1 2", kTypeMismatch},
      {"- 5", kTypeMismatch},
      {"12 EUR", kTypeMismatch},
      {"0x10", kTypeMismatch},
      {"922337203685478", kOverflow},
      {"99999999999999999999999", kOverflow},
      {"922337203685477,59", kOverflow},
      {"-922337203685477,59 €", kOverflow},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseAmount(c.text);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.description(), DescriptionOf(c.number));
    }
    EXPECT_THROW(EuroAmount(c.text), Error);
  }
}

struct SqlCase {
  int64_t units;
  std::string text;
};

const std::vector<SqlCase> kSqlAmounts = {
    {125000, "12.5000"},
    {120000, "12"},
    {500, "0.0500"},
    {-32500, "-3.2500"},
    {0, "0"},
    {1, "0.0001"},
    {-1, "-0.0001"},
    {-5000, "-0.5000"},
    {-70000, "-7"},
    {12345600, "1234.5600"},
    {124997, "12.4997"},
    {2147483647, "214748.3647"},
    {-2147483647, "-214748.3647"},
};

void ExpectSqlAmounts() {
  for (const SqlCase& c : kSqlAmounts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SqlAmount(Money::FromUnits(c.units)), c.text);
  }
}

TEST(Amounts, SqlAmountWritesPlainDecimals) { ExpectSqlAmounts(); }

TEST(Amounts, SqlAmountOverflowsFrom214748Point3648) {
  for (int64_t units : {int64_t{2147483648}, int64_t{-2147483648}, int64_t{100000000000}, int64_t{-100000000000}}) {
    SCOPED_TRACE(units);
    try {
      SqlAmount(Money::FromUnits(units));
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kOverflow);
    }
  }
}

// A German locale, whose decimal separator is the comma, when the host has one.
// A German locale of the C runtime, by its POSIX or its Windows name.
std::optional<std::string> CommaLocaleName() {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  std::optional<std::string> found;
  for (const char* name : {"de_AT.UTF-8", "de_DE.UTF-8", "de_AT.utf8", "de_DE.utf8", "de_AT", "de_DE",
                           "German_Austria.1252", "German_Germany.1252"}) {
    if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
      found = name;
      break;
    }
  }
  std::setlocale(LC_NUMERIC, before.c_str());
  return found;
}

// Restores the global C++ locale and the C numeric locale.
class LocaleGuard {
 public:
  LocaleGuard() : cpp_(std::locale()), numeric_(std::setlocale(LC_NUMERIC, nullptr)) {}
  ~LocaleGuard() {
    std::locale::global(cpp_);
    std::setlocale(LC_NUMERIC, numeric_.c_str());
  }

 private:
  std::locale cpp_;
  std::string numeric_;
};

TEST(Amounts, SqlAmountAndParseAmountIgnoreACommaLocale) {
  const std::optional<std::string> name = CommaLocaleName();
  if (!name) GTEST_SKIP() << "no German locale on this host";

  // Once through the global C++ locale (which sets the C locale too), once
  // through the C numeric locale alone. The C++ library of the Windows build
  // knows no locale but "C": there a program is set to a decimal comma
  // through the C runtime only.
#ifdef _WIN32
  const bool ways[] = {true};
#else
  const bool ways[] = {false, true};
#endif
  for (bool onlyNumeric : ways) {
    SCOPED_TRACE(onlyNumeric ? "setlocale(LC_NUMERIC)" : "std::locale::global");
    LocaleGuard guard;
    if (onlyNumeric) {
      ASSERT_NE(std::setlocale(LC_NUMERIC, name->c_str()), nullptr);
      ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    } else {
      std::locale::global(std::locale(*name));
      ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    }
    ExpectSqlAmounts();
    for (const AmountCase& c : kAmounts) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(EuroAmount(c.text).units, c.euroUnits);
    }
  }
}

}  // namespace
}  // namespace tu
