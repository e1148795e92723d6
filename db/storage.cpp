#include "db/storage.h"

namespace tu::db {

namespace {

// The nearest whole number of money or a real, halves to even; a real is
// first rounded to four decimals, as a currency column would hold it.
int64_t Whole(const Value& value) {
  const int64_t units = value.isMoney() ? value.money().units : Money::FromDouble(value.real()).units;
  const int64_t whole = units / Money::kScale, rest = units % Money::kScale;
  const int64_t twice = 2 * (rest < 0 ? -rest : rest);
  if (twice > Money::kScale || (twice == Money::kScale && whole % 2 != 0)) return whole + (rest < 0 ? -1 : 1);
  return whole;
}

}  // namespace

Value StorableValue(const Value& value, ColumnKind kind) {
  if (value.isNull()) return value;
  switch (kind) {
    case ColumnKind::money:
      if (value.isMoney() || value.isInteger()) return Value::Of(value.money());
      if (value.isReal()) return Value::Of(Money::FromDouble(value.real()));
      if (value.isBoolean()) return Value::Of(Money::FromWhole(value.boolean() ? 1 : 0));
      break;
    case ColumnKind::date:
      if (value.isDate()) return value;
      if (value.isText()) {
        Date date;
        if (ParseStoredDate(value.text(), date)) return value;
      }
      break;
    case ColumnKind::boolean:
      if (value.isBoolean() || value.isInteger()) return Value::Boolean(value.boolean());
      break;
    case ColumnKind::integer:
      if (value.isInteger()) return value;
      if (value.isBoolean()) return Value::Integer(value.boolean() ? 1 : 0);
      if (value.isMoney() || value.isReal()) return Value::Integer(Whole(value));
      break;
    case ColumnKind::real:
      if (value.isReal()) return value;
      if (value.isInteger()) return Value::Real(static_cast<double>(value.integer()));
      if (value.isMoney()) return Value::Real(value.money().toDouble());
      break;
    case ColumnKind::text:
      if (value.isText()) return value;
      if (value.isInteger()) return Value::Text(std::to_string(value.integer()));
      break;
    case ColumnKind::other:
      return value;
  }
  throw Error(kTypeMismatch);
}

}  // namespace tu::db
