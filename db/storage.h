// The storage rules of the practice databases, as every engine applies them
// to a value written to a column.
#pragma once

#include "db/database.h"
#include "db/jet/schema.h"

namespace tu::db {

// `value` as a column of `kind` holds it: money as Money (whole numbers and
// yes/no as their amount, reals rounded to four decimals, halves to even),
// dates as Date (a text only when it reads as a stored date), yes/no as
// Boolean, integers as Integer (money and reals rounded to whole numbers,
// halves to even), reals as Real, text as Text (integers as their digits).
// Null stays null; a column of no kind of the rules takes the value as it
// is. Throws tu::Error kTypeMismatch for a value the column cannot hold.
Value StorableValue(const Value& value, ColumnKind kind);

}  // namespace tu::db
