// Values between the import and the driver: a field read in text form as
// the column's kind of the storage rules reads it, and a value bound to a
// "?" parameter with the SQL type of what it stands for. Money travels as
// its exact decimal text (SQL_NUMERIC, scale 4), never as a floating-point
// number; dates as timestamps, yes/no as bits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/jet/schema.h"
#include "db/jet/translator.h"
#include "db/odbc/connection.h"
#include "db/odbc/wide.h"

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
// A literal of a statement's shape as a parameter of its own type: an
// integer as SQL_INTEGER, a decimal as SQL_NUMERIC with the literal's scale
// (SQL_DOUBLE with an exponent), a string as text.
Parameter ParameterOf(const JetLiteral& literal);

// The SQL type a statement's shape casts a parameter of `sqlType` to, so
// that the server, which prepares the shape before any value is bound,
// takes it as that number: "integer" or "numeric"; nullopt for a string,
// whose type the server infers as from a literal.
std::optional<std::string> CastTypeOf(SQLSMALLINT sqlType);

// The parameters of one run bound to a statement, each in the C type that
// its SQL type takes: decimals as their text, timestamps as
// SQL_C_TYPE_TIMESTAMP, bits as SQL_C_BIT, integers as SQL_C_SLONG, the
// rest as wide text. The values stay in place for as long as this lives.
class BoundParameters {
 public:
  // Binds `params` to `stmt`; false when the driver refuses one.
  bool bind(SQLHSTMT stmt, const std::vector<Parameter>& params);

 private:
  std::vector<WideString> texts_;
  std::vector<SQL_TIMESTAMP_STRUCT> times_;
  std::vector<SQLINTEGER> integers_;
  std::vector<unsigned char> bits_;
  std::vector<SQLLEN> lengths_;
};

}  // namespace tu::db::odbc
