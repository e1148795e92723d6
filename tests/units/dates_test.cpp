#include "base/dates.h"
#include "os/env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/errors.h"

namespace tu {
namespace {

TEST(DateTest, SerialRollsOverMonthsAndDays) {
  struct Case {
    int year, month, day;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {2026, 3, 15, "2026-03-15"},     {2026, 0, 1, "2025-12-01"},  // month 0: December of the year before
      {2026, -1, 1, "2025-11-01"},     {2026, -12, 1, "2024-12-01"},
      {2026, -13, 1, "2024-11-01"},    {2026, 13, 1, "2027-01-01"},
      {2026, 25, 1, "2028-01-01"},     {2026, 1, 0, "2025-12-31"},  // day 0: last day of the month before
      {2026, 3, 0, "2026-02-28"},      {2024, 3, 0, "2024-02-29"},
      {2026, 1, 32, "2026-02-01"},     {2026, 2, 29, "2026-03-01"},
      {2026, 12, 32, "2027-01-01"},    {2026, 1, -1, "2025-12-30"},
      {2026, 1, 366, "2027-01-01"},    {2026, 0, 0, "2025-11-30"},
      {2026, 14, 0, "2027-01-31"},     {2025, 10 - 3, 1, "2025-07-01"},  // a quarter back, as the repricing does
      {2026, 1 - 3, 15, "2025-10-15"}, {2005, 1, 1, "2005-01-01"},
      {1900, 3, 0, "1900-02-28"},  // 1900 is no leap year
      {2000, 3, 0, "2000-02-29"},  // 2000 is one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Date::Serial(c.year, c.month, c.day).iso(), c.expected) << c.year << "," << c.month << "," << c.day;
  }
}

TEST(DateTest, DaysSinceEpochRoundTrips) {
  struct Case {
    Date date;
    long days;
  };
  const std::vector<Case> cases = {
      {{1970, 1, 1}, 0},        {{1970, 1, 2}, 1},     {{1969, 12, 31}, -1},     {{2000, 3, 1}, 11017},
      {{1899, 12, 30}, -25569}, {{2026, 1, 1}, 20454}, {{1600, 2, 29}, -135081}, {{9999, 12, 31}, 2932896},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.date.daysSinceEpoch(), c.days) << c.date.iso();
    EXPECT_EQ(Date::FromDaysSinceEpoch(c.days), c.date) << c.days;
  }
  // Every day of four centuries goes there and back, one after the other.
  const long first = Date{1800, 1, 1}.daysSinceEpoch();
  Date previous = Date::FromDaysSinceEpoch(first - 1);
  for (long days = first; days < first + 146097; ++days) {
    const Date date = Date::FromDaysSinceEpoch(days);
    ASSERT_TRUE(IsValidDate(date.year, date.month, date.day)) << days;
    ASSERT_EQ(date.daysSinceEpoch(), days);
    ASSERT_LT(previous, date);
    ASSERT_EQ(previous.addDays(1), date);
    previous = date;
  }
}

TEST(DateTest, AddDaysAndIso) {
  EXPECT_EQ(Date({2026, 2, 28}).addDays(1).iso(), "2026-03-01");
  EXPECT_EQ(Date({2024, 2, 28}).addDays(1).iso(), "2024-02-29");
  EXPECT_EQ(Date({2026, 1, 1}).addDays(-1).iso(), "2025-12-31");
  EXPECT_EQ(Date({2026, 1, 1}).addDays(365).iso(), "2027-01-01");
  EXPECT_EQ(Date({5, 7, 9}).iso(), "0005-07-09");
}

TEST(DateTest, IsValidDate) {
  struct Case {
    int year, month, day;
    bool valid;
  };
  const std::vector<Case> cases = {
      {2026, 1, 31, true}, {2026, 2, 28, true}, {2026, 2, 29, false}, {2024, 2, 29, true},  {1900, 2, 29, false},
      {2000, 2, 29, true}, {2026, 4, 30, true}, {2026, 4, 31, false}, {2026, 12, 31, true}, {2026, 13, 1, false},
      {2026, 0, 1, false}, {2026, 1, 0, false}, {2026, 1, 32, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidDate(c.year, c.month, c.day), c.valid) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DateTest, ParseDateTextAcceptsTheTariffForms) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"1.1.2026", "2026-01-01"},    {"01.01.2026", "2026-01-01"}, {"31.12.2025", "2025-12-31"},
      {"29.2.2024", "2024-02-29"},   {"1.7.26", "2026-07-01"},     {"1.1.30", "1930-01-01"},
      {"31.12.99", "1999-12-31"},    {"1.1.00", "2000-01-01"},     {"15.3.29", "2029-03-15"},
      {"2026-07-01", "2026-07-01"},  {"2026-7-1", "2026-07-01"},   {"  1.7.2026  ", "2026-07-01"},
      {" 2026-07-01", "2026-07-01"},
  };
  for (const Case& c : cases) {
    Date date;
    ASSERT_NO_THROW(date = ParseDateText(c.text)) << c.text;
    EXPECT_EQ(date.iso(), c.expected) << c.text;
  }
}

TEST(DateTest, ParseDateTextRejectsEverythingElse) {
  const std::vector<std::string> cases = {
      "",           "   ",        "31.2.2026",  "29.2.2026", "30.2.2024",  "0.1.2026",   "1.0.2026", "1.13.2026",
      "32.1.2026",  "1.1.026",    "1.1.2",      "1.1.20260", "1.1",        "1.1.",       ".1.2026",  "1..2026",
      "001.1.2026", "1.1.2026.",  "1/1/2026",   "1-1-2026",  "2026-02-30", "2026-13-01", "26-01-01", "2026-01",
      "Datum",      "1.1.2026 x", "1.1.2026\t", "+1.1.2026", "-1.1.2026",  "1. 1.2026",  "1.1.0099", "2026-01-01T00:00",
      "１.1.2026",
  };
  for (const std::string& text : cases) {
    try {
      ParseDateText(text);
      ADD_FAILURE() << "accepted: [" << text << "]";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), kTypeMismatch) << text;
    }
  }
}

TEST(DateTest, ParseStoredDate) {
  struct Case {
    std::string text;
    bool ok;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"2026-07-01", true, "2026-07-01"},
      {"2026-07-01 00:00:00", true, "2026-07-01"},
      {"2026-07-01 13:45", true, "2026-07-01 13:45:00"},
      {"2026-07-01 13:45:10.250", true, "2026-07-01 13:45:10.250"},
      {"2026-07-01 13:45:10.25", true, "2026-07-01 13:45:10.250"},
      {"2026-07-01 13:45:10.2509", true, "2026-07-01 13:45:10.250"},
      {"2026-07-01T13:45:10", true, "2026-07-01 13:45:10"},
      {"2026-07-01T", false, ""},
      {"2024-02-29", true, "2024-02-29"},
      {"2026-02-29", false, ""},
      {"2026-7-1", false, ""},
      {"01.07.2026", false, ""},
      {"2026-07-01 ", false, ""},
      {"2026-07-01 25:00", false, ""},
      {"2026-07-01x", false, ""},
      {"", false, ""},
      {"45000", false, ""},
  };
  for (const Case& c : cases) {
    Date date{1, 1, 1};
    EXPECT_EQ(ParseStoredDate(c.text, date), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(date.stored(), c.expected) << c.text;
    else
      EXPECT_EQ(date, (Date{1, 1, 1})) << "changed on failure: " << c.text;
  }
}

TEST(DateTest, TodayIsTheLocalCalendarDate) {
  // A zone far from UTC, so that a date taken in UTC differs for most of the
  // day; compared with the C library around the call, so that a change of
  // day in between cannot make the test fail.
  const char* saved = std::getenv("TZ");
  const std::string savedZone = saved ? saved : "";
  setenv("TZ", "LINT-14", 1);
  tzset();
  const auto local = [] {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  };
  const Date before = local();
  const Date today = Today();
  const Date after = local();
  if (saved)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_TRUE(today == before || today == after) << today.iso();
}

}  // namespace
}  // namespace tu
