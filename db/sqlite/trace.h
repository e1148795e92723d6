// The statement trace (db/trace.h) of a SQLite connection: every statement
// SQLite runs for it, with its parameters filled in.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "db/trace.h"

namespace tu::db::sqlite {

// The trace of a connection. A statement run in its shape (its literals
// bound) is recorded as written: `shown` while `shaped` runs.
struct SqliteTrace {
  std::unique_ptr<Trace> file;
  sqlite3_stmt* shaped = nullptr;
  const std::string* shown = nullptr;
};

// The trace of TARIFUPDATE_SQL_TRACE, installed on `db`; null when the
// variable is unset or its file cannot be opened.
std::unique_ptr<SqliteTrace> StartTrace(sqlite3* db);

// While it lives, `trace` (which may be null) records `shown` for `shaped`.
class ShownAs {
 public:
  ShownAs(SqliteTrace* trace, sqlite3_stmt* shaped, const std::string& shown) : trace_(trace) {
    if (trace_) trace_->shaped = shaped, trace_->shown = &shown;
  }
  ~ShownAs() {
    if (trace_) trace_->shaped = nullptr, trace_->shown = nullptr;
  }
  ShownAs(const ShownAs&) = delete;
  ShownAs& operator=(const ShownAs&) = delete;

 private:
  SqliteTrace* trace_;
};

}  // namespace tu::db::sqlite
