// The SQLite engine behind tu::db::Database.
#pragma once

#include <memory>
#include <string>

#include "db/database.h"

namespace tu::db {

// Opens the existing SQLite database file at `hostPath` exclusively for
// reading and writing; the lock is held until close. Database::Open calls it
// for files that start with the SQLite header. Fails at once, without
// waiting, when the file is not writable, is not a database, or another
// connection holds any lock on it; the file is never created.
//
// With TARIFUPDATE_SQL_TRACE set, the connection records every statement it
// sends to SQLite (db/sqlite/trace.h).
std::unique_ptr<Database> OpenSqlite(const std::string& hostPath);

}  // namespace tu::db
