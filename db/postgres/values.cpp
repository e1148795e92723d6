#include "db/postgres/values.h"

#include "db/storage.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tu::db::postgres {

namespace {





const char* YesNo(bool value) { return value ? "1" : "0"; }

}  // namespace

Value ValueOfText(const char* text, ColumnKind kind, Oid type) {
  if (!text) return Value();
  int64_t integer = 0;
  if (kind == ColumnKind::boolean) {
    // The server writes t and f; a field set in an edit holds the 1 or 0
    // that goes out as its parameter.
    if (type == kBoolean) return Value::Boolean(text[0] == 't' || text[0] == '1');
    if (ParseInteger(text, integer)) return Value::Boolean(integer != 0);
    return Value::Text(text);
  }
  if (std::optional<Value> value = ValueOfStoredText(text, kind)) return *value;
  if (type == kBoolean) return Value::Boolean(text[0] == 't');
  if ((type == kSmallint || type == kInteger || type == kBigint) && ParseInteger(text, integer))
    return Value::Integer(integer);
  if (type == kReal || type == kDouble || type == kNumeric) return Value::Real(std::strtod(text, nullptr));
  return Value::Text(text);
}

Oid LiteralType(const JetLiteral& literal) {
  switch (literal.kind) {
    case JetLiteral::Kind::text:
      return 0;
    case JetLiteral::Kind::decimal:
      return kNumeric;
    case JetLiteral::Kind::integer:
      break;
  }
  int64_t value = 0;
  if (!ParseInteger(literal.value.c_str(), value)) return kNumeric;
  return value <= INT32_MAX ? kInteger : kBigint;
}

Text StoredText(const Value& value, ColumnKind kind) { return ParameterText(StorableValue(value, kind)); }

Text ParameterText(const Value& value) {
  if (value.isInteger()) return std::to_string(value.integer());
  if (value.isMoney()) return MoneyText(value.money());
  if (value.isDate()) return value.date().stored();
  if (value.isBoolean()) return YesNo(value.boolean());  // the server reads 1 and 0 as yes/no too
  if (value.isText()) return value.text();
  if (value.isReal()) return RealText(value.real());
  return std::nullopt;
}

}  // namespace tu::db::postgres
