// The storage rules of the practice databases, as every engine applies them
// to a value written to a column.
#pragma once

#include "db/database.h"
#include "db/jet/schema.h"

#include <string>
#include <string_view>

namespace tu::db {

// `value` as a column of `kind` holds it: money as Money (whole numbers and
// yes/no as their amount, reals rounded to four decimals, halves to even),
// dates as Date (a text only when it reads as a stored date), yes/no as
// Boolean, integers as Integer (money and reals rounded to whole numbers,
// halves to even), reals as Real, text as Text (integers as their digits).
// Null stays null; a column of no kind of the rules takes the value as it
// is. Throws tu::Error kTypeMismatch for a value the column cannot hold.
Value StorableValue(const Value& value, ColumnKind kind);

// "12.3456", "-5", "0.05": the exact decimal of `money`, without trailing
// zeros, as a server's numeric type reads and writes it.
std::string MoneyText(Money money);
// Reads a decimal's text exactly; digits beyond the fourth decimal are
// rounded, halves to even. Throws kTypeMismatch for anything else and
// kOverflow beyond Money's range.
Money ParseMoney(std::string_view text);

}  // namespace tu::db
