/*
 * Provides SQLite with scalar functions for statements written in Jet's terms.
 * RegisterJetFunctions binds each callback to its SQL name on one connection; from then on SQLite
 * calls them while it steps a statement. A callback checks for NULL, converts its arguments, lets
 * the core helpers compute and hands back a result. Those that can throw run inside Guarded, which
 * turns an exception into an SQL error of that statement. They share no state between calls.
 */
#include "bench/jet_functions.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "db/jet_sql.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/text.h"

namespace bench {

namespace {

using tu::Error;

// No exception may cross into SQLite.
template <typename Body>
void Guarded(sqlite3_context* context, Body body) {
  try {
    body();
  } catch (const Error& error) {
    sqlite3_result_error(context, error.description().c_str(), -1);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (...) {
    sqlite3_result_error(context, "internal error", -1);
  }
}

std::string TextArgument(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  // The text call comes first because it may convert the value to UTF-8, and the byte count must
  // be that of the converted text. Passing the count keeps embedded zero bytes.
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(value)));
}

void IsNull(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_result_int(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? 1 : 0);
}

void UpperCase(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    const std::string upper = tu::UpperCase(TextArgument(argv[0]));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `upper` is gone when the lambda returns.
    sqlite3_result_text(context, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
  });
}

// SQLite calls like(pattern, text) for "text LIKE pattern".
void Like(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
      return sqlite3_result_null(context);
    sqlite3_result_int(context, tu::db::JetLike(TextArgument(argv[0]), TextArgument(argv[1])) ? 1 : 0);
  });
}

int64_t WholeArgument(sqlite3_value* value) {
  // Text that looks like a number counts as one: '12' arrives as an integer, while 'abc' stays
  // text and is a type mismatch.
  switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER: return sqlite3_value_int64(value);
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(value);
      // The bound keeps the cast to int64_t defined; NaN and infinities fail here too.
      if (!std::isfinite(d) || std::fabs(d) > 1e15) throw Error(tu::kOverflow);
      // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
      return static_cast<int64_t>(std::nearbyint(d));
    }
    default: throw Error(tu::kTypeMismatch);
  }
}

void DateSerial(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    // All three are tested before any is converted, so a NULL day wins over an unusable year.
    for (int i = 0; i < 3; ++i) {
      if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(context);
    }
    int parts[3];
    for (int i = 0; i < 3; ++i) {
      const int64_t part = WholeArgument(argv[i]);
      // Within this range the narrowing to int loses nothing.
      if (part < -1000000 || part > 1000000) throw Error(tu::kOverflow);
      parts[i] = static_cast<int>(part);
    }
    const tu::Date date = tu::Date::Serial(parts[0], parts[1], parts[2]);
    // Tests the year of the computed date, not the argument.
    if (date.year < 100 || date.year > 9999) throw Error(tu::kOverflow);
    const std::string iso = date.iso();
    sqlite3_result_text(context, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
  });
}

void Currency(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    switch (sqlite3_value_numeric_type(argv[0])) {
      case SQLITE_NULL: return sqlite3_result_null(context);
      case SQLITE_INTEGER: return sqlite3_result_int64(context, sqlite3_value_int64(argv[0]));
      case SQLITE_FLOAT: {
        const tu::db::CurrencyStorage stored =
            tu::db::StoreCurrency(tu::Money::FromDouble(sqlite3_value_double(argv[0])).units);
        if (stored.whole) return sqlite3_result_int64(context, stored.integer);
        return sqlite3_result_double(context, stored.real);
      }
      default: throw Error(tu::kTypeMismatch);
    }
  });
}

}  // namespace

bool RegisterJetFunctions(sqlite3* db) {
  struct Function {
    const char* name;
    int arguments;
    void (*body)(sqlite3_context*, int, sqlite3_value**);
  };
  const Function functions[] = {
      {tu::db::kFunctionIsNull, 1, IsNull},         {tu::db::kFunctionUpperCase, 1, UpperCase},
      {tu::db::kFunctionDateSerial, 3, DateSerial}, {tu::db::kFunctionCurrency, 1, Currency},
      {"like", 2, Like},
  };
  for (const Function& f : functions) {
    // Two-argument "like" replaces SQLite's own on this connection, so the LIKE operator runs
    // Like.
    if (sqlite3_create_function_v2(db, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.body,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
  }
  return true;
}

}  // namespace bench
