// Values as SQLite stores them, by the storage rules of the practice
// databases: money as an integer when whole, else a real number of currency
// units; dates as text "yyyy-mm-dd" with an optional time of day; yes/no as
// 1 and 0.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <variant>

#include "db/database.h"
#include "db/jet/schema.h"

namespace tu::db::sqlite {

// A stored value as SQLite holds it (blobs as their bytes).
using Stored = std::variant<std::monostate, int64_t, double, std::string>;

Stored ColumnValue(sqlite3_stmt* statement, int column);
// Binds `value` to parameter `index`; returns SQLite's result code.
int Bind(sqlite3_stmt* statement, int index, const Stored& value);

// The value a money column stores for `units` ten-thousandths: an integer
// when whole, else the real number of currency units.
struct CurrencyStorage {
  bool whole;
  int64_t integer;
  double real;
};
CurrencyStorage StoreCurrency(int64_t units);
Stored CurrencyStored(int64_t units);

// A parameter of a query, as the column it is compared with would hold it.
Stored ParameterOf(const Value& value);
// The value of a field of `kind` as reading it gives it.
Value ValueOf(const Stored& stored, ColumnKind kind);
// What a column of `kind` stores for `value`. Throws kTypeMismatch for a
// value the column cannot hold.
Stored StoredOf(const Value& value, ColumnKind kind);

}  // namespace tu::db::sqlite
