#include "import/amounts.h"

#include <cstdint>
#include <limits>

#include "base/errors.h"
#include "base/text.h"

namespace tu {

namespace {

constexpr std::string_view kEuroSign = "\xE2\x82\xAC";  // U+20AC in UTF-8

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number as the currency conversion reads it: blanks around it, an
// optional sign directly before the digits, at least one digit. The
// magnitude comes back in `whole` with the sign apart, so that "-0" keeps
// its sign for the decimals that follow it.
void ParseWhole(std::string_view text, bool& negative, uint64_t& whole) {
  std::string_view s = TrimBlanks(text);
  negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) throw Error(kTypeMismatch);
  // The largest whole amount that Money holds is 922,337,203,685,477.
  constexpr uint64_t kMaxWhole = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / Money::kScale;
  whole = 0;
  for (char c : s) {
    if (!IsDigit(c)) throw Error(kTypeMismatch);
    whole = whole * 10 + static_cast<uint64_t>(c - '0');
    if (whole > kMaxWhole) throw Error(kOverflow);
  }
}

// The two decimal places: digits, blanks around them allowed (" 5" is 5,
// i.e. 0.05). A dash in their place marks a whole amount, as price lists
// write "12,-" and "12,--"; the two places are then "-0" or "--", and "-0"
// reads as the number 0. Returns 0 to 99.
int ParseDecimals(std::string_view twoChars) {
  std::string_view s = TrimBlanks(twoChars);
  if (s.empty()) throw Error(kTypeMismatch);
  if (s == "-" || s == "--" || s == "-0") return 0;
  int value = 0;
  for (char c : s) {
    if (!IsDigit(c)) throw Error(kTypeMismatch);
    value = value * 10 + (c - '0');
  }
  return value;
}

// The amount of `field` as it stands: a "€" only as its last character.
ParsedAmount ParseField(std::string_view field) {
  ParsedAmount result;
  if (field.size() >= kEuroSign.size() && field.substr(field.size() - kEuroSign.size()) == kEuroSign) {
    result.currency = "EUR";
    field = TrimBlanks(field.substr(0, field.size() - kEuroSign.size()));
  } else {
    result.currency = "ATS";
  }

  // "." only separates thousands.
  std::string s;
  s.reserve(field.size());
  for (char c : field) {
    if (c != '.') s += c;
  }

  const size_t comma = s.find(',');
  bool negative = false;
  uint64_t whole = 0;
  uint64_t units = 0;
  if (comma == std::string::npos) {
    ParseWhole(s, negative, whole);
    units = whole * Money::kScale;
  } else {
    ParseWhole(std::string_view(s).substr(0, comma), negative, whole);
    // Only the first two decimals count, and a single one means tenths.
    const std::string decimals = s.substr(comma + 1) + "00";
    const int cents = ParseDecimals(std::string_view(decimals).substr(0, 2));
    // The decimals belong to the amount, so they take its sign: "-5,50" is
    // -5.50, not -5 + 0.50.
    units = whole * Money::kScale + static_cast<uint64_t>(cents) * (Money::kScale / 100);
  }

  const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                  : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (units > limit) throw Error(kOverflow);
  result.value = Money::FromUnits(negative ? static_cast<int64_t>(0 - units) : static_cast<int64_t>(units));
  return result;
}

}  // namespace

ParsedAmount ParseAmount(std::string_view text) {
  // Blanks around the field, as they stand before the next TAB, must neither
  // hide the euro sign nor push a single decimal into the hundredths.
  return ParseField(TrimBlanks(text));
}

std::optional<ParsedAmount> LiteralAmount(std::string_view text) {
  try {
    return ParseField(text);
  } catch (const Error&) {
    return std::nullopt;
  }
}

Money EuroAmount(std::string_view text) {
  ParsedAmount amount = ParseAmount(text);
  if (amount.currency == "ATS") return Money::FromDouble(amount.value.toDouble() / ATS_PER_EUR);
  return amount.value;
}

std::string SqlAmount(Money value) {
  // The value in ten-thousandths has to fit a 32-bit signed integer, both
  // signs alike.
  constexpr int64_t kLimit = int64_t{1} << 31;
  if (value.units >= kLimit || value.units <= -kLimit) throw Error(kOverflow);

  // Built from the digits, so the locale's decimal separator never enters.
  const bool negative = value.units < 0;
  const int64_t magnitude = negative ? -value.units : value.units;
  const int64_t whole = magnitude / Money::kScale;
  const int64_t fraction = magnitude % Money::kScale;

  std::string s = negative ? "-" : "";
  s += std::to_string(whole);
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    s += ".";
    s.append(4 - digits.size(), '0');
    s += digits;
  }
  return s;
}

}  // namespace tu
