// The SQLite engine behind tu::db::Database.
#pragma once

#include <memory>
#include <string>

#include "db/database.h"

struct sqlite3;

namespace tu::db {

// Opens the existing SQLite database file at `hostPath` exclusively for
// reading and writing; the lock is held until close. Database::Open calls it
// for files that start with the SQLite header. Fails at once, without waiting,
// when the file does not exist (it is never created), is not writable, is
// not a database, or another connection holds any lock on it.
//
// When the environment variable TARIFUPDATE_SQL_TRACE names a file, the
// connection appends to it every statement it sends to SQLite, parameters
// filled in: one statement per line, with a backslash, a line feed and a
// carriage return inside it written as "\\", "\n" and "\r".
std::unique_ptr<Database> OpenSqlite(const std::string& hostPath);

// Registers on `db` the SQL functions that translated statements call
// (ISNULL, UCASE, DateSerial, the money rounding and Jet's LIKE), so that
// recorded statements can be replayed on a plain connection. Throws tu::Error
// when SQLite refuses one.
void RegisterJetFunctions(sqlite3* db);

}  // namespace tu::db
