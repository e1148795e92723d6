#include "db/postgres/values.h"

#include "db/storage.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tu::db::postgres {

namespace {

// Type OIDs of the server's built-in types (pg_type.dat).
constexpr Oid kBoolean = 16, kBigint = 20, kSmallint = 21, kInteger = 23, kReal = 700, kDouble = 701,
              kNumeric = 1700;

std::string RealText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool ParseInteger(const char* text, int64_t& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}


const char* YesNo(bool value) { return value ? "1" : "0"; }

}  // namespace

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

Value ValueOfText(const char* text, ColumnKind kind, Oid type) {
  if (!text) return Value();
  int64_t integer = 0;
  switch (kind) {
    case ColumnKind::money:
      try {
        return Value::Of(ParseMoney(text));
      } catch (const Error&) {
        return Value::Text(text);  // NaN, or beyond the range of money
      }
    case ColumnKind::date: {
      Date date;
      if (ParseStoredDate(text, date)) return Value::Of(date);
      return Value::Text(text);
    }
    case ColumnKind::boolean:
      if (type == kBoolean) return Value::Boolean(text[0] == 't');
      if (ParseInteger(text, integer)) return Value::Boolean(integer != 0);
      return Value::Text(text);
    case ColumnKind::integer:
      if (ParseInteger(text, integer)) return Value::Integer(integer);
      return Value::Text(text);
    case ColumnKind::real:
      return Value::Real(std::strtod(text, nullptr));
    case ColumnKind::text:
      return Value::Text(text);
    case ColumnKind::other:
      break;
  }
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
