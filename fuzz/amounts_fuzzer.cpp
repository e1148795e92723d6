// The amount conversions on any field text: a conversion error or an amount;
// euro amounts are kept as read, and the statement text of an amount reads
// back as exactly that amount.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "import/amounts.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads SqlAmount's form: an optional "-", digits, optionally "." and four
// digits. False for anything else.
bool ReadSqlAmount(std::string_view text, int64_t& units) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || (point != std::string_view::npos && fraction.size() != 4)) return false;
  int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  int64_t decimals = 0;
  for (char c : fraction) {
    if (c < '0' || c > '9') return false;
    decimals = decimals * 10 + (c - '0');
  }
  if (point != std::string_view::npos && decimals == 0) return false;  // whole amounts have no decimals
  units = (negative ? -1 : 1) * (value * tu::Money::kScale + decimals);
  return !(negative && units == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tu::ParsedAmount parsed;
  try {
    parsed = tu::ParseAmount(text);
  } catch (const tu::Error& error) {
    Check(error.number() == tu::kTypeMismatch || error.number() == tu::kOverflow);
    return 0;
  }
  Check(parsed.currency == "EUR" || parsed.currency == "ATS");
  tu::Money euro;
  try {
    euro = tu::EuroAmount(text);
  } catch (const tu::Error& error) {
    Check(error.number() == tu::kOverflow);
    return 0;
  }
  if (parsed.currency == "EUR") Check(euro == parsed.value);
  for (const tu::Money value : {parsed.value, euro}) {
    try {
      const std::string sql = tu::SqlAmount(value);
      int64_t units = 0;
      Check(ReadSqlAmount(sql, units) && units == value.units);
    } catch (const tu::Error& error) {
      Check(error.number() == tu::kOverflow);
      Check(value.units >= (int64_t{1} << 31) || value.units <= -(int64_t{1} << 31));
    }
  }
  return 0;
}
