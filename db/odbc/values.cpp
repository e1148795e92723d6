#include "db/odbc/values.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <algorithm>

#include "db/storage.h"

namespace tu::db::odbc {

namespace {

// A boolean as drivers give it in text form: "1"/"0", or the server's
// "t"/"f" and "true"/"false".
std::optional<bool> BooleanOf(const std::string& text) {
  if (text == "1" || text == "t" || text == "true" || text == "-1") return true;
  if (text == "0" || text == "f" || text == "false") return false;
  int64_t integer = 0;
  if (ParseInteger(text.c_str(), integer)) return integer != 0;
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
      if (ParseInteger(text.c_str(), integer)) return Value::Integer(integer);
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


}  // namespace

Value ValueOfText(const std::optional<std::string>& text, ColumnKind kind, SQLSMALLINT sqlType) {
  if (!text) return Value();
  if (kind == ColumnKind::boolean) {
    if (std::optional<bool> b = BooleanOf(*text)) return Value::Boolean(*b);
    return Value::Text(*text);
  }
  if (std::optional<Value> value = ValueOfStoredText(text->c_str(), kind)) return *value;
  return ByType(*text, sqlType);
}

Parameter ParameterOf(const Value& value, Binding binding) {
  const bool typed = binding == Binding::typed;
  if (value.isMoney()) return {MoneyText(value.money()), SQL_NUMERIC, 4};
  const auto type = [typed](SQLSMALLINT own) { return typed ? own : static_cast<SQLSMALLINT>(SQL_WVARCHAR); };
  if (value.isInteger()) {
    const int64_t integer = value.integer();
    // Beyond a long integer: an exact number without decimals.
    if (typed && (integer > INT32_MAX || integer < INT32_MIN)) return {std::to_string(integer), SQL_NUMERIC, 0};
    return {std::to_string(integer), type(SQL_INTEGER)};
  }
  if (value.isDate()) return {value.date().stored(), type(SQL_TYPE_TIMESTAMP)};
  if (value.isBoolean()) return {value.boolean() ? "1" : "0", type(SQL_BIT)};
  if (value.isText()) return {value.text(), SQL_WVARCHAR};
  if (value.isReal()) return {RealText(value.real()), type(SQL_DOUBLE)};
  return {std::nullopt, SQL_WVARCHAR};
}

}  // namespace tu::db::odbc

namespace tu::db::odbc {

namespace {

// The precision and scale that SQLBindParameter declares for a parameter of
// `param.sqlType` holding `length` characters.
std::pair<SQLULEN, SQLSMALLINT> SizeOf(const Parameter& param, size_t length) {
  switch (param.sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return {std::max<SQLULEN>(19, length), param.scale};
    case SQL_INTEGER:
      return {10, 0};
    case SQL_BIT:
      return {1, 0};
    case SQL_TYPE_TIMESTAMP:
      return {19, 0};
    case SQL_DOUBLE:
      return {15, 0};
    default:
      return {length > 0 ? length : 1, 0};
  }
}

// "yyyy-mm-dd" with " hh:mm:ss" where there is a time of day.
bool ParseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& out) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char end = 0;
  const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                                 &second, &end);
  if (fields != 3 && fields != 6) return false;
  out = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                             static_cast<SQLUSMALLINT>(day), static_cast<SQLUSMALLINT>(hour),
                             static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second), 0};
  return true;
}

}  // namespace

std::optional<std::string> CastTypeOf(SQLSMALLINT sqlType) {
  if (sqlType == SQL_INTEGER) return "integer";
  if (sqlType == SQL_NUMERIC || sqlType == SQL_DOUBLE) return "numeric";
  return std::nullopt;
}

Parameter ParameterOf(const JetLiteral& literal) {
  switch (literal.kind) {
    case JetLiteral::Kind::integer: {
      int64_t integer = 0;
      if (ParseInteger(literal.value.c_str(), integer)) return ParameterOf(Value::Integer(integer), Binding::typed);
      return {literal.value, SQL_NUMERIC, 0};
    }
    case JetLiteral::Kind::decimal: {
      if (literal.value.find_first_of("eE") != std::string::npos) return {literal.value, SQL_DOUBLE};
      const size_t point = literal.value.find('.');
      const size_t scale = point == std::string::npos ? 0 : literal.value.size() - point - 1;
      return {literal.value, SQL_NUMERIC, static_cast<SQLSMALLINT>(scale)};
    }
    case JetLiteral::Kind::text:
      break;
  }
  return {literal.value, SQL_WVARCHAR};
}

bool BoundParameters::bind(SQLHSTMT stmt, const std::vector<Parameter>& params) {
  const size_t n = params.size();
  texts_.assign(n, {});
  times_.assign(n, {});
  integers_.assign(n, 0);
  bits_.assign(n, 0);
  lengths_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const Parameter& param = params[i];
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLPOINTER value = nullptr;
    SQLLEN bytes = 0;
    int64_t integer = 0;
    if (param.text && param.sqlType == SQL_TYPE_TIMESTAMP && ParseTimestamp(*param.text, times_[i])) {
      cType = SQL_C_TYPE_TIMESTAMP;
      value = &times_[i];
      bytes = lengths_[i] = sizeof times_[i];
    } else if (param.text && param.sqlType == SQL_BIT) {
      cType = SQL_C_BIT;
      bits_[i] = *param.text == "0" ? 0 : 1;
      value = &bits_[i];
      bytes = lengths_[i] = 1;
    } else if (param.text && param.sqlType == SQL_INTEGER && ParseInteger(param.text->c_str(), integer) &&
               integer <= INT32_MAX && integer >= INT32_MIN) {
      cType = SQL_C_SLONG;
      integers_[i] = static_cast<SQLINTEGER>(integer);
      value = &integers_[i];
      bytes = lengths_[i] = sizeof integers_[i];
    } else {
      if (param.text) texts_[i] = Widen(*param.text);
      value = texts_[i].data();
      bytes = static_cast<SQLLEN>(texts_[i].size() * sizeof(SQLWCHAR));
      lengths_[i] = param.text ? bytes : SQL_NULL_DATA;
    }
    if (!param.text) lengths_[i] = SQL_NULL_DATA;
    const auto [size, digits] = SizeOf(param, texts_[i].size());
    const SQLRETURN rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType,
                                          param.sqlType, size, digits, value, bytes, &lengths_[i]);
    if (!SQL_SUCCEEDED(rc)) return false;
  }
  return true;
}

}  // namespace tu::db::odbc
