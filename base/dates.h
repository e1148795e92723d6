// Calendar dates, as the tariff files and the practice databases use them;
// a date read from a database may carry a time of day.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace tu {

struct Date {
  int year = 1899;
  int month = 12;
  int day = 30;
  // The time of day of a stored value; 0 (midnight) for calendar dates. A
  // date with a later time of day comes after the same date without one.
  int millisecondsOfDay = 0;

  // DateSerial: months and days outside their range roll over into the
  // neighbouring months and years (month 0 is December of the year before,
  // day 0 the last day of the month before).
  static Date Serial(int year, int month, int day);
  // Days since 1970-01-01 and back.
  long daysSinceEpoch() const;
  static Date FromDaysSinceEpoch(long days);

  Date addDays(long days) const;
  // "yyyy-mm-dd", the storage form in the databases.
  std::string iso() const;
  // iso(), followed by " hh:mm:ss[.fff]" when the time of day is not
  // midnight.
  std::string stored() const;

  friend auto operator<=>(const Date&, const Date&) = default;
};

bool IsValidDate(int year, int month, int day);

// Converts date text of a tariff file: d.m.yyyy, d.m.yy (30-99 are 19xx,
// 00-29 20xx) or yyyy-mm-dd, blanks around it allowed. Anything else, or a
// day that does not exist, throws tu::Error kTypeMismatch. Independent of
// the host's locale.
Date ParseDateText(std::string_view text);

// Reads a stored value: "yyyy-mm-dd", optionally followed by " " or "T" and
// a time of day "hh:mm[:ss[.fff]]"; false when the text is no such date.
bool ParseStoredDate(std::string_view text, Date& out);

}  // namespace tu
