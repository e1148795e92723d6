// Values between the import and the driver: a field read in text form as
// the column's kind of the storage rules reads it, and a value bound to a
// "?" parameter as text with the SQL type of what it stands for. Money
// travels as its exact decimal text (SQL_DECIMAL), never as a floating-point
// number; dates as "yyyy-mm-dd" with the time of day where there is one.
#pragma once

#include <optional>
#include <string>

#include "db/database.h"
#include "db/jet/schema.h"
#include "db/odbc/connection.h"

namespace tu::db::odbc {

// The value of a field of `kind` read as `text` (null for NULL); a column of
// no kind of the storage rules is read by the SQL type the driver gave it.
Value ValueOfText(const std::optional<std::string>& text, ColumnKind kind, SQLSMALLINT sqlType);

// How a database system takes parameters: a server infers the type of an
// untyped text from where it stands (yes/no as 1 or 0 fits a boolean and an
// integer column alike); Access wants each value of its own SQL type.
enum class Binding { inferred, typed };

// `value` as a parameter.
Parameter ParameterOf(const Value& value, Binding binding);

}  // namespace tu::db::odbc
