// The statement trace (db/trace.h) of a SQLite connection: every statement
// SQLite runs for it, with its parameters filled in.
#pragma once

#include <sqlite3.h>

#include <memory>

#include "db/trace.h"

namespace tu::db::sqlite {

// The trace of TARIFUPDATE_SQL_TRACE, installed on `db`; null when the
// variable is unset or its file cannot be opened.
std::unique_ptr<Trace> StartTrace(sqlite3* db);

}  // namespace tu::db::sqlite
