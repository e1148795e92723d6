// SQLite's result codes as numbers and kinds of the error table.
#pragma once

#include <sqlite3.h>

#include "base/errors.h"

namespace tu::db::sqlite {

// The number of the error table for SQLite's result code `rc` (its primary
// code counts); a code the table does not name is 3000 plus that code.
int NumberOfResultCode(int rc);

// The error of result code `rc` on `db` (null: no connection), SQLite's
// message as description, with its kind: a lock another connection holds,
// not a database, or a table or column that SQLite did not find (which
// only its message names).
Error SqliteError(sqlite3* db, int rc);

}  // namespace tu::db::sqlite
