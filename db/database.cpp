#include "db/database.h"

#include "db/registry.h"
#include "platform/env.h"

namespace tu::db {

std::unique_ptr<Database> Database::Open(const std::string& hostPath) {
  // Through the OS layer: the path is UTF-8, which the Windows file system
  // gets as UTF-16.
  if (!Env::Default().isRegularFile(hostPath))
    throw Error(kDatabaseCantOpen).withContext(hostPath);
  for (const EngineEntry& engine : RegisteredEngines()) {
    if (std::unique_ptr<Database> database = engine.open(hostPath)) return database;
  }
  throw Error(kDatabaseNotADb).withContext(hostPath).withKind(ErrorKind::kNotADatabase);
}

int64_t Value::integer() const {
  if (const auto* v = std::get_if<int64_t>(&v_)) return *v;
  throw Error(kTypeMismatch);
}

Money Value::money() const {
  if (const auto* v = std::get_if<Money>(&v_)) return *v;
  if (const auto* v = std::get_if<int64_t>(&v_)) {
    if (*v > INT64_MAX / Money::kScale || *v < INT64_MIN / Money::kScale) throw Error(kOverflow);
    return Money::FromWhole(*v);
  }
  throw Error(kTypeMismatch);
}

Date Value::date() const {
  if (const auto* v = std::get_if<Date>(&v_)) return *v;
  throw Error(kTypeMismatch);
}

bool Value::boolean() const {
  if (const auto* v = std::get_if<bool>(&v_)) return *v;
  if (const auto* v = std::get_if<int64_t>(&v_)) return *v != 0;
  throw Error(kTypeMismatch);
}

const std::string& Value::text() const {
  if (const auto* v = std::get_if<std::string>(&v_)) return *v;
  throw Error(kTypeMismatch);
}

double Value::real() const {
  if (const auto* v = std::get_if<double>(&v_)) return *v;
  throw Error(kTypeMismatch);
}

}  // namespace tu::db
