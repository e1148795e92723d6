// The storage rules of the practice databases, as every engine applies them
// to a value written to a column.
#pragma once

#include "db/database.h"
#include "db/jet/schema.h"

#include <string>
#include <string_view>

namespace tu::db {

// The largest amount a money column takes, on every engine: 9.999.999,9999.
// SQLite keeps a money value with decimals as a binary floating-point
// number; below this limit the value written, and the sums and the
// schilling conversion that the import's statements compute in floating
// point there, are exactly the ones exact decimal arithmetic gives, as on a
// server. A value beyond it, in a row or by a statement, fails with
// kDatabaseFailed on every engine instead of being stored otherwise than
// computed.
inline constexpr Money kLargestStoredMoney = Money::FromUnits(99'999'999'999);

// Whether `money` lies within kLargestStoredMoney either way.
bool StoredMoneyHolds(Money money);
// Throws tu::Error kDatabaseFailed when it does not.
void CheckStoredMoney(Money money);

// `value` as a column of `kind` holds it: money as Money (whole numbers and
// yes/no as their amount, reals rounded to four decimals, halves to even),
// dates as Date (a text only when it reads as a stored date), yes/no as
// Boolean, integers as Integer (money and reals rounded to whole numbers,
// halves to even), reals as Real, text as Text (integers as their digits).
// Null stays null; a column of no kind of the rules takes the value as it
// is. Throws tu::Error kTypeMismatch for a value the column cannot hold, and
// kDatabaseFailed for money beyond kLargestStoredMoney.
Value StorableValue(const Value& value, ColumnKind kind);

// "12.3456", "-5", "0.05": the exact decimal of `money`, without trailing
// zeros, as a server's numeric type reads and writes it.
std::string MoneyText(Money money);
// Reads a decimal's text exactly; digits beyond the fourth decimal are
// rounded, halves to even. Throws kTypeMismatch for anything else and
// kOverflow beyond Money's range.
Money ParseMoney(std::string_view text);

}  // namespace tu::db
