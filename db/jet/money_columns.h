// Money columns round every value written to four decimals, halves to even,
// as Jet's currency type does; statements must do the same.
#pragma once

#include "db/jet/dialect.h"
#include "db/jet/schema.h"
#include "db/jet/token_text.h"

namespace tu::db {

// In UPDATE t SET a = x, ... and INSERT INTO t [(a, ...)] VALUES (x, ...),
// wraps each value assigned to a money column of t in the dialect's
// currency rounding, and each value assigned to a yes/no column in its
// yes/no form.
void WrapMoneyAssignments(TokenText& text, const Schema& schema, const Dialect& dialect);

}  // namespace tu::db
