#include "db/odbc/values.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "db/storage.h"

namespace tu::db::odbc {

namespace {

bool ParseInteger(const std::string& text, int64_t& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

// A boolean as drivers give it in text form: "1"/"0", or the server's
// "t"/"f" and "true"/"false".
std::optional<bool> BooleanOf(const std::string& text) {
  if (text == "1" || text == "t" || text == "true" || text == "-1") return true;
  if (text == "0" || text == "f" || text == "false") return false;
  int64_t integer = 0;
  if (ParseInteger(text, integer)) return integer != 0;
  return std::nullopt;
}

Value ByType(const std::string& text, SQLSMALLINT sqlType) {
  int64_t integer = 0;
  switch (sqlType) {
    case SQL_BIT:
      if (std::optional<bool> b = BooleanOf(text)) return Value::Boolean(*b);
      break;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      if (ParseInteger(text, integer)) return Value::Integer(integer);
      break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      try {
        return Value::Of(ParseMoney(text));
      } catch (const Error&) {
        break;
      }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return Value::Real(std::strtod(text.c_str(), nullptr));
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP: {
      Date date;
      if (ParseStoredDate(text, date)) return Value::Of(date);
      break;
    }
    default:
      break;
  }
  return Value::Text(text);
}

std::string RealText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

Value ValueOfText(const std::optional<std::string>& text, ColumnKind kind, SQLSMALLINT sqlType) {
  if (!text) return Value();
  int64_t integer = 0;
  switch (kind) {
    case ColumnKind::money:
      try {
        return Value::Of(ParseMoney(*text));
      } catch (const Error&) {
        return Value::Text(*text);  // NaN, or beyond the range of money
      }
    case ColumnKind::date: {
      Date date;
      if (ParseStoredDate(*text, date)) return Value::Of(date);
      return Value::Text(*text);
    }
    case ColumnKind::boolean:
      if (std::optional<bool> b = BooleanOf(*text)) return Value::Boolean(*b);
      return Value::Text(*text);
    case ColumnKind::integer:
      if (ParseInteger(*text, integer)) return Value::Integer(integer);
      return Value::Text(*text);
    case ColumnKind::real:
      return Value::Real(std::strtod(text->c_str(), nullptr));
    case ColumnKind::text:
      return Value::Text(*text);
    case ColumnKind::other:
      break;
  }
  return ByType(*text, sqlType);
}

Parameter ParameterOf(const Value& value, Binding binding) {
  const bool typed = binding == Binding::typed;
  if (value.isMoney()) return {MoneyText(value.money()), SQL_DECIMAL};
  const auto type = [typed](SQLSMALLINT own) { return typed ? own : static_cast<SQLSMALLINT>(SQL_WVARCHAR); };
  if (value.isInteger()) return {std::to_string(value.integer()), type(SQL_INTEGER)};
  if (value.isDate()) return {value.date().stored(), type(SQL_TYPE_TIMESTAMP)};
  if (value.isBoolean()) return {value.boolean() ? "1" : "0", type(SQL_BIT)};
  if (value.isText()) return {value.text(), SQL_WVARCHAR};
  if (value.isReal()) return {RealText(value.real()), type(SQL_DOUBLE)};
  return {std::nullopt, SQL_WVARCHAR};
}

}  // namespace tu::db::odbc
