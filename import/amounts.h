// Amounts of the tariff files: reading an amount field, turning it into euro,
// and writing an amount into statement text and log lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/money.h"

namespace tu {

// Austrian schillings per euro, the fixed conversion rate.
inline constexpr double ATS_PER_EUR = 13.7603;

struct ParsedAmount {
  Money value;
  std::string currency;  // "EUR" or "ATS"

  bool operator==(const ParsedAmount&) const = default;
};

// Reads an amount field: a trailing "€" makes it euro, otherwise schilling;
// "." separates thousands, "," starts the decimals, of which the first two
// count (4,5 is 4.50; 12,345 is 12.34); a dash in their place means none
// (12,- and 12,-- are 12.00). The decimals take the sign of the amount.
// Throws tu::Error kTypeMismatch for an empty or non-numeric text and
// kOverflow for an amount beyond the range of Money.
// Blanks around the field are dropped first, as they stand before the next
// TAB: "12,50 € " is 12.50 EUR and "12,5 " 12.50 ATS.
ParsedAmount ParseAmount(std::string_view text);

// The field read by the letter of the file format, with blanks after it
// kept: they hide a "€" before them ("12,50 € " is then 12.50 ATS) and take
// the place of a decimal ("12,5 " is 12.05 ATS). Empty where that reading
// gives no number ("12 € "). ParseAmount differs only for such fields.
std::optional<ParsedAmount> LiteralAmount(std::string_view text);

// The amount of an amount field in euro; schilling amounts are divided by
// ATS_PER_EUR and rounded to four decimals, halves to even.
Money EuroAmount(std::string_view text);

// The plain decimal text of `value` for statements and log lines: "." as
// decimal point, four decimals, none when they are all zero (12.5 gives
// 12.5000, 12 gives 12, -3.25 gives -3.2500). Independent of the locale.
// Throws tu::Error kOverflow when the magnitude reaches 214,748.3648.
std::string SqlAmount(Money value);

}  // namespace tu
