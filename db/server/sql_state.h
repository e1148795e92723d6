// The server's SQLSTATEs as numbers of the error table and as error kinds,
// whichever way the error came (libpq, or ODBC and the server's driver).
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"

namespace tu::db::server {

// The number of the error table for a server error's SQLSTATE: a lock not
// available is busy, as on SQLite; disk full, out of memory, I/O errors and
// a lost connection are the numbers that end a file's transaction; anything
// else is a failing statement.
int NumberOfSqlState(std::string_view sqlState);

// The server shuts down, crashed, lost the client, or ended the session
// itself (class 57P).
bool IsSessionEnd(std::string_view sqlState);

// The kind of a server error with `sqlState` and the server's `message`:
// a missing table (42P01) or column (42703), named as the message quotes it
// first; a lock held by another (55P03); the session's end; a refused login
// (class 28); a right the role lacks (42501).
Error WithKindOfSqlState(const Error& error, std::string_view sqlState, const std::string& message);

}  // namespace tu::db::server
