#include "db/storage.h"

#include "db/engine_errors.h"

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

bool StoredMoneyHolds(Money money) {
  return money <= kLargestStoredMoney && money >= Money::FromUnits(-kLargestStoredMoney.units);
}

void CheckStoredMoney(Money money) {
  if (!StoredMoneyHolds(money))
    throw EngineError(kDatabaseFailed, DescriptionOf(kOverflow) + ": der Betrag " + MoneyText(money) +
                                           " liegt außerhalb des Bereichs bis 9999999.9999");
}

Value StorableValue(const Value& value, ColumnKind kind) {
  if (value.isNull()) return value;
  switch (kind) {
    case ColumnKind::money: {
      Money money;
      if (value.isMoney() || value.isInteger()) {
        money = value.money();
      } else if (value.isReal()) {
        money = Money::FromDouble(value.real());
      } else if (value.isBoolean()) {
        money = Money::FromWhole(value.boolean() ? 1 : 0);
      } else {
        break;
      }
      CheckStoredMoney(money);
      return Value::Of(money);
    }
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

std::string MoneyText(Money money) {
  const bool negative = money.units < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(money.units) : static_cast<uint64_t>(money.units);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / Money::kScale);
  uint64_t fraction = magnitude % Money::kScale;
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction + Money::kScale).substr(1);  // four digits
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

Money ParseMoney(std::string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative || (!text.empty() && text[0] == '+')) ++i;
  int64_t units = 0;
  int decimals = -1;  // digits after the point so far; -1 before it
  bool digits = false, roundUp = false, halfway = false, beyondHalf = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') throw Error(kTypeMismatch);
    digits = true;
    const int digit = c - '0';
    if (decimals >= 4) {
      // The first dropped digit decides, those after it only break a tie.
      if (decimals == 4) {
        halfway = digit == 5;
        roundUp = digit > 5;
      } else {
        beyondHalf = beyondHalf || digit != 0;
      }
      ++decimals;
      continue;
    }
    if (units > (INT64_MAX - digit) / 10) throw Error(kOverflow);
    units = units * 10 + digit;
    if (decimals >= 0) ++decimals;
  }
  if (!digits) throw Error(kTypeMismatch);
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
    if (units > INT64_MAX / 10) throw Error(kOverflow);
    units *= 10;
  }
  if (roundUp || (halfway && (beyondHalf || units % 2 != 0))) ++units;
  return Money::FromUnits(negative ? -units : units);
}

}  // namespace tu::db
