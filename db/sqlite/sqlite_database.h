// The SQLite engine behind tu::db::Database.
#pragma once

#include <memory>
#include <string>

#include "db/database.h"

namespace tu::db::sqlite {

// Opens the existing SQLite database file at `hostPath` exclusively for
// reading and writing; the lock is held until close. Database::Open calls it
// for files that start with the SQLite header. Fails at once, without
// waiting, when the file is not writable, is not a database, or another
// connection holds any lock on it; the file is never created.
//
// In a trial run the connection works through the trial VFS
// (db/sqlite/trial_vfs.h): it takes the same locks and writes nothing to
// the file or its folder.
//
// With TARIFUPDATE_SQL_TRACE set, the connection records every statement it
// sends to SQLite (db/sqlite/trace.h).
std::unique_ptr<Database> OpenSqlite(const std::string& hostPath, OpenMode mode = OpenMode::import);

}  // namespace tu::db::sqlite
