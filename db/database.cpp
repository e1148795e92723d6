#include "db/database.h"

#include <string_view>

#include "db/engine_errors.h"
#include "db/file_start.h"
#include "db/registry.h"
#include "os/env.h"

namespace tu::db {

std::unique_ptr<Database> Database::Open(const std::string& hostPath, OpenMode mode) {
  // Through the OS layer: the path is UTF-8, which the Windows file system
  // gets as UTF-16.
  if (!Env::Default().isRegularFile(hostPath))
    throw Error(kDatabaseCantOpen).withContext(hostPath);
  for (const EngineEntry& engine : RegisteredEngines()) {
    if (std::unique_ptr<Database> database = engine.open(hostPath, mode)) return database;
  }
  // Where an engine for Access databases is built in (ODBC with the Access
  // driver, on Windows), it has taken the file above.
  if (IsAccessFile(hostPath)) {
    throw EngineError(kDatabaseCantOpen, "Eine Access-Datenbank, für die dieses Programm kein Datenbankmodul hat")
        .withContext(hostPath)
        .withKind(ErrorKind::kAccessDatabase);
  }
  throw Error(kDatabaseNotADb).withContext(hostPath).withKind(ErrorKind::kNotADatabase);
}

std::vector<std::unique_ptr<ResultSet>> Database::openResultSets(const std::vector<std::string>& sqls) {
  std::vector<std::unique_ptr<ResultSet>> sets;
  for (const std::string& sql : sqls) sets.push_back(openResultSet(sql));
  return sets;
}

void Database::executeLater(std::string_view sql, int options, std::function<void(int64_t rows)> done,
                            std::function<void(const Error&)> failed) {
  if (!failed) return done(execute(sql, options));
  int64_t rows = 0;
  if (std::optional<Error> error = SkipFailure(*this, [&] { rows = execute(sql, options); })) return failed(*error);
  done(rows);
}

bool ShowsPasswordToOthers(const std::string& hostPath) {
  for (const EngineEntry& engine : RegisteredEngines()) {
    if (engine.showsPasswordToOthers && engine.showsPasswordToOthers(hostPath)) return true;
  }
  return false;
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

bool EndsTransaction(const Error& error, const Database& db) {
  return EndsFile(error.number()) || !db.inTransaction();
}

}  // namespace tu::db
