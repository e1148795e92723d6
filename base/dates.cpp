#include "base/dates.h"

#include <cstdint>
#include <cstdio>

#include "base/errors.h"
#include "base/text.h"

namespace tu {

namespace {

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to year-month-day of the proleptic Gregorian calendar
// (month 1..12, any day), counted in 400-year eras so that years before 1970
// and before year 0 work the same way.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;                                          // [0, 399]
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // [0, 365]
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

Date CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;  // [0, 146096]
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March = 0
  const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2);
  return Date{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of 1..maxDigits digits at `text[pos]`; the number of digits
// read, 0 when there are none or too many.
size_t ReadNumber(std::string_view text, size_t pos, size_t maxDigits, int& value) {
  size_t end = pos;
  value = 0;
  while (end < text.size() && IsDigit(text[end])) {
    if (end - pos == maxDigits) return 0;
    value = value * 10 + (text[end] - '0');
    ++end;
  }
  return end - pos;
}

// Reads "d.m.y" or "y-m-d" with the given digit limits; true when all of
// `text` is that form.
bool ReadDayMonthYear(std::string_view text, int& day, int& month, int& year, size_t& yearDigits) {
  size_t pos = 0, n;
  if ((n = ReadNumber(text, pos, 2, day)) == 0) return false;
  pos += n;
  if (pos >= text.size() || text[pos++] != '.') return false;
  if ((n = ReadNumber(text, pos, 2, month)) == 0) return false;
  pos += n;
  if (pos >= text.size() || text[pos++] != '.') return false;
  if ((n = ReadNumber(text, pos, 4, year)) == 0) return false;
  pos += n;
  yearDigits = n;
  return pos == text.size();
}

bool ReadIso(std::string_view text, size_t& pos, int& year, int& month, int& day, bool strictWidth) {
  size_t n;
  if ((n = ReadNumber(text, pos, 4, year)) != 4) return false;
  pos += n;
  if (pos >= text.size() || text[pos++] != '-') return false;
  n = ReadNumber(text, pos, 2, month);
  if (n == 0 || (strictWidth && n != 2)) return false;
  pos += n;
  if (pos >= text.size() || text[pos++] != '-') return false;
  n = ReadNumber(text, pos, 2, day);
  if (n == 0 || (strictWidth && n != 2)) return false;
  pos += n;
  return true;
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.fff" filling all of `text`.
// Reads a time of day "hh:mm", "hh:mm:ss" or "hh:mm:ss.fff..." into
// milliseconds since midnight (further digits of the fraction are dropped);
// false for anything else.
bool ReadTimeOfDay(std::string_view text, int& milliseconds) {
  size_t pos = 0, n;
  int hour, minute, second = 0, fraction = 0;
  if ((n = ReadNumber(text, pos, 2, hour)) == 0 || hour > 23) return false;
  pos += n;
  if (pos >= text.size() || text[pos++] != ':') return false;
  if (ReadNumber(text, pos, 2, minute) != 2 || minute > 59) return false;
  pos += 2;
  if (pos < text.size()) {
    if (text[pos++] != ':') return false;
    if (ReadNumber(text, pos, 2, second) != 2 || second > 59) return false;
    pos += 2;
  }
  if (pos < text.size()) {
    if (text[pos++] != '.' || pos == text.size()) return false;
    int digits = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
      if (digits < 3) fraction = fraction * 10 + (text[pos] - '0'), ++digits;
    }
    for (; digits < 3; ++digits) fraction *= 10;
    if (pos != text.size()) return false;
  }
  milliseconds = ((hour * 60 + minute) * 60 + second) * 1000 + fraction;
  return true;
}

}  // namespace

Date Date::Serial(int year, int month, int day) {
  // Months first (month 0 is December of the year before), then the days are
  // counted from the first of that month, so day 0 is the last day of the
  // month before and day 32 runs into the next month.
  const int64_t monthIndex = static_cast<int64_t>(month) - 1;
  const int64_t y = static_cast<int64_t>(year) + FloorDiv(monthIndex, 12);
  const int64_t m = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
  return CivilFromDays(DaysFromCivil(y, m, 1) + static_cast<int64_t>(day) - 1);
}

long Date::daysSinceEpoch() const { return static_cast<long>(DaysFromCivil(year, month, day)); }

Date Date::FromDaysSinceEpoch(long days) { return CivilFromDays(days); }

Date Date::addDays(long days) const {
  Date date = CivilFromDays(DaysFromCivil(year, month, day) + days);
  date.millisecondsOfDay = millisecondsOfDay;
  return date;
}

std::string Date::iso() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

std::string Date::stored() const {
  std::string text = iso();
  if (millisecondsOfDay == 0) return text;
  const int seconds = millisecondsOfDay / 1000, fraction = millisecondsOfDay % 1000;
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  text += time;
  if (fraction != 0) {
    std::snprintf(time, sizeof time, ".%03d", fraction);
    text += time;
  }
  return text;
}

bool IsValidDate(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

Date ParseDateText(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  int year = 0, month = 0, day = 0;
  size_t yearDigits = 0;
  bool ok = false;
  if (ReadDayMonthYear(trimmed, day, month, year, yearDigits)) {
    if (yearDigits == 2) {
      year += year >= 30 ? 1900 : 2000;
      ok = true;
    } else if (yearDigits == 4) {
      ok = year >= 100;  // the date range of the practice systems starts at year 100
    }
  } else {
    size_t pos = 0;
    ok = ReadIso(trimmed, pos, year, month, day, false) && pos == trimmed.size() && year >= 100;
  }
  if (!ok || !IsValidDate(year, month, day)) throw Error(kTypeMismatch);
  return Date{year, month, day};
}

bool ParseStoredDate(std::string_view text, Date& out) {
  size_t pos = 0;
  int year, month, day, milliseconds = 0;
  if (!ReadIso(text, pos, year, month, day, true) || !IsValidDate(year, month, day)) return false;
  if (pos < text.size()) {
    const char separator = text[pos];
    if (separator != ' ' && separator != 'T') return false;
    if (!ReadTimeOfDay(text.substr(pos + 1), milliseconds)) return false;
  }
  out = Date{year, month, day, milliseconds};
  return true;
}

}  // namespace tu
