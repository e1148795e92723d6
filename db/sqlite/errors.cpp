#include "db/sqlite/errors.h"

#include <string>

#include "base/text.h"
#include "db/database.h"
#include "db/engine_errors.h"

namespace tu::db::sqlite {

namespace {

// A failing statement's table or column that SQLite did not find, from its
// message: it has no code of its own for them.
Error WithMissingObject(const Error& error, const std::string& message) {
  if (std::string column = WordAfter(message, "no such column: "); !column.empty())
    return error.withKind(ErrorKind::kMissingColumn, column);
  if (std::string column = WordAfter(message, "has no column named "); !column.empty())
    return error.withKind(ErrorKind::kMissingColumn, column, WordAfter(message, "table "));
  if (std::string table = WordAfter(message, "no such table: "); !table.empty())
    return error.withKind(ErrorKind::kMissingTable, table);
  return error;
}

}  // namespace

int NumberOfResultCode(int rc) {
  switch (rc & 0xff) {
    case SQLITE_ERROR: return kDatabaseFailed;
    case SQLITE_ABORT: return kDatabaseAborted;
    case SQLITE_BUSY: return kDatabaseBusy;
    case SQLITE_LOCKED: return kDatabaseLocked;
    case SQLITE_NOMEM: return kDatabaseNoMemory;
    case SQLITE_READONLY: return kDatabaseReadOnly;
    case SQLITE_IOERR: return kDatabaseIoError;
    case SQLITE_CORRUPT: return kDatabaseCorrupt;
    case SQLITE_FULL: return kDatabaseFull;
    case SQLITE_CANTOPEN: return kDatabaseCantOpen;
    case SQLITE_CONSTRAINT: return kDatabaseConstraint;
    case SQLITE_MISUSE: return kDatabaseMisuse;
    case SQLITE_NOTADB: return kDatabaseNotADb;
  }
  return kDatabaseError + (rc & 0xff);
}

Error SqliteError(sqlite3* db, int rc) {
  const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const Error error = EngineError(NumberOfResultCode(rc), message);
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return error.withKind(ErrorKind::kLockedByOther);
    case SQLITE_NOTADB: return error.withKind(ErrorKind::kNotADatabase);
    case SQLITE_ERROR: return WithMissingObject(error, message);
  }
  return error;
}

}  // namespace tu::db::sqlite
