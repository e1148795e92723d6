#include "db/sqlite/functions.h"

#include <cmath>
#include <new>
#include <string>

#include "base/dates.h"
#include "base/errors.h"
#include "base/money.h"
#include "base/text.h"
#include "db/jet/like.h"
#include "db/sqlite/errors.h"
#include "db/sqlite/values.h"
#include "db/storage.h"

namespace tu::db::sqlite {

namespace {

// Runs the body of an SQL function; no exception may cross into SQLite.
template <typename Body>
void Guarded(sqlite3_context* context, Body body) {
  try {
    body();
  } catch (const Error& error) {
    sqlite3_result_error(context, error.description().c_str(), -1);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (...) {
    sqlite3_result_error(context, DescriptionOf(kInternal).c_str(), -1);
  }
}

std::string TextArgument(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(value)));
}

void IsNullFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_result_int(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? 1 : 0);
}

void UpperCaseFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    const std::string upper = UpperCase(TextArgument(argv[0]));
    sqlite3_result_text(context, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
  });
}

void LikeFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  // SQLite calls like(pattern, text) for "text LIKE pattern".
  Guarded(context, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
      return sqlite3_result_null(context);
    sqlite3_result_int(context, JetLike(TextArgument(argv[0]), TextArgument(argv[1])) ? 1 : 0);
  });
}

// A whole number from a numeric argument (reals rounded, halves to even).
int64_t WholeArgument(sqlite3_value* value) {
  switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(value);
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(value);
      if (!std::isfinite(d) || std::fabs(d) > 1e15) throw Error(kOverflow);
      return static_cast<int64_t>(std::nearbyint(d));
    }
    default:
      throw Error(kTypeMismatch);
  }
}

void DateSerialFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    for (int i = 0; i < 3; ++i) {
      if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(context);
    }
    int parts[3];
    for (int i = 0; i < 3; ++i) {
      const int64_t part = WholeArgument(argv[i]);
      if (part < -1000000 || part > 1000000) throw Error(kOverflow);
      parts[i] = static_cast<int>(part);
    }
    const Date date = Date::Serial(parts[0], parts[1], parts[2]);
    // The date range of the practice databases.
    if (date.year < 100 || date.year > 9999) throw Error(kOverflow);
    const std::string iso = date.iso();
    sqlite3_result_text(context, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
  });
}

void ResultCurrency(sqlite3_context* context, int64_t units) {
  const CurrencyStorage stored = StoreCurrency(units);
  if (stored.whole) {
    sqlite3_result_int64(context, stored.integer);
  } else {
    sqlite3_result_double(context, stored.real);
  }
}

// The value a money column stores for an expression's result: rounded to
// four decimals, halves to even; beyond kLargestStoredMoney the statement
// fails.
void CurrencyFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    switch (sqlite3_value_numeric_type(argv[0])) {
      case SQLITE_NULL:
        return sqlite3_result_null(context);
      case SQLITE_INTEGER: {
        // A whole amount beyond what Money holds is an overflow, as a
        // currency column's.
        const Money money = Money::FromWhole(sqlite3_value_int64(argv[0]));
        if (!StoredMoneyHolds(money)) throw Error(kOverflow);
        return sqlite3_result_int64(context, money.units / Money::kScale);
      }
      case SQLITE_FLOAT: {
        const Money money = Money::FromDouble(sqlite3_value_double(argv[0]));
        if (!StoredMoneyHolds(money)) throw Error(kOverflow);
        return ResultCurrency(context, money.units);
      }
      default:
        throw Error(kTypeMismatch);
    }
  });
}

// Jet compares text without regard to case, for umlauts too: the two
// texts in upper case, byte by byte.
int CompareNoCase(void*, int lengthA, const void* a, int lengthB, const void* b) {
  const std::string upperA = UpperCase(std::string_view(static_cast<const char*>(a), static_cast<size_t>(lengthA)));
  const std::string upperB = UpperCase(std::string_view(static_cast<const char*>(b), static_cast<size_t>(lengthB)));
  return upperA.compare(upperB);
}

}  // namespace

void RegisterJetFunctions(sqlite3* db) {
  struct Function {
    const char* name;
    int arguments;
    void (*body)(sqlite3_context*, int, sqlite3_value**);
  };
  const Function functions[] = {
      {kFunctionIsNull, 1, IsNullFunction},
      {kFunctionUpperCase, 1, UpperCaseFunction},
      {kFunctionDateSerial, 3, DateSerialFunction},
      {kFunctionCurrency, 1, CurrencyFunction},
      {"like", 2, LikeFunction},
  };
  for (const Function& f : functions) {
    const int rc = sqlite3_create_function_v2(db, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                              f.body, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw SqliteError(db, rc);
  }
  const int rc = sqlite3_create_collation_v2(db, kCollationNoCase, SQLITE_UTF8, nullptr, CompareNoCase, nullptr);
  if (rc != SQLITE_OK) throw SqliteError(db, rc);
}

}  // namespace tu::db::sqlite
