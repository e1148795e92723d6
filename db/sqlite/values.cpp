#include "db/sqlite/values.h"

#include "base/errors.h"
#include "db/storage.h"

namespace tu::db::sqlite {

Stored ColumnValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
      return std::monostate{};
    default: {
      const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
      return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    }
  }
}

int Bind(sqlite3_stmt* statement, int index, const Stored& value) {
  if (const auto* v = std::get_if<int64_t>(&value)) return sqlite3_bind_int64(statement, index, *v);
  if (const auto* v = std::get_if<double>(&value)) return sqlite3_bind_double(statement, index, *v);
  if (const auto* v = std::get_if<std::string>(&value))
    return sqlite3_bind_text(statement, index, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  return sqlite3_bind_null(statement, index);
}

Stored CurrencyStored(int64_t units) {
  const CurrencyStorage stored = StoreCurrency(units);
  if (stored.whole) return stored.integer;
  return stored.real;
}

Stored ParameterOf(const Value& value) {
  if (value.isInteger()) return value.integer();
  if (value.isMoney()) return CurrencyStored(value.money().units);
  if (value.isDate()) return value.date().stored();
  if (value.isBoolean()) return int64_t{value.boolean() ? 1 : 0};
  if (value.isText()) return value.text();
  if (value.isReal()) return value.real();
  return std::monostate{};
}

CurrencyStorage StoreCurrency(int64_t units) {
  if (units % Money::kScale == 0) return {true, units / Money::kScale, 0.0};
  return {false, 0, static_cast<double>(units) / Money::kScale};
}

Value ValueOf(const Stored& stored, ColumnKind kind) {
  if (std::holds_alternative<std::monostate>(stored)) return Value();
  const int64_t* integer = std::get_if<int64_t>(&stored);
  const double* real = std::get_if<double>(&stored);
  const std::string* text = std::get_if<std::string>(&stored);
  switch (kind) {
    case ColumnKind::money:
      if (integer) return Value::Of(Money::FromDouble(static_cast<double>(*integer)));
      if (real) return Value::Of(Money::FromDouble(*real));
      break;
    case ColumnKind::date:
      if (text) {
        Date date;
        if (ParseStoredDate(*text, date)) return Value::Of(date);
      }
      break;
    case ColumnKind::boolean:
      if (integer) return Value::Boolean(*integer != 0);
      if (real) return Value::Boolean(*real != 0);
      break;
    case ColumnKind::real:
      if (integer) return Value::Real(static_cast<double>(*integer));
      break;
    default:
      break;
  }
  if (integer) return Value::Integer(*integer);
  if (real) return Value::Real(*real);
  return Value::Text(*text);
}

Stored StoredOf(const Value& value, ColumnKind kind) { return ParameterOf(StorableValue(value, kind)); }

}  // namespace tu::db::sqlite
