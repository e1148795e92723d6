// What a session on a PostgreSQL server does alike, whichever way it reaches
// the server (libpq, or ODBC and the server's driver): the exclusive open
// and the file's table locks (lock.h), the catalog, a savepoint around each
// statement of a transaction whose failure the caller skips, a new date
// column. The way to the server
// supplies one primitive, RunSql.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/jet/dialect.h"
#include "db/jet/schema.h"
#include "db/server/catalog.h"

namespace tu::db::server {

// Runs `statements` in this order, together in one round trip where the way
// to the server allows it, and returns each one's rows in text form (none
// for a statement without rows). The first failure raises its error; the
// server carries out none after it.
using RunSql = std::function<std::vector<TextRows>(const std::vector<std::string>& statements)>;

struct Session {
  std::unordered_set<std::string> keywords;  // the server's keywords, in upper case
  Catalog catalog;
};

// The exclusive open, in one round trip: the session's settings, the
// advisory lock and the other client sessions on the database (lock.h:
// without the lock, or while there is another session, the open fails as
// kDatabaseBusy), the upper-case function for text, the keywords and the
// catalog. Creating the function is a write: a server or database that
// takes no writes refuses it (read-only).
Session OpenSession(const RunSql& run);

// The catalog read again.
Catalog ReadCatalog(const RunSql& run);

// Whether an operation inside a transaction runs under a savepoint of its
// own: only where the caller skips its failure, inside a SkipScope
// (`skipping`) or a statement without kFailOnError in `options`; row edits,
// queries and new columns pass kFailOnError. Any other failure ends the
// file's transaction, so a savepoint would be a round trip for nothing.
bool UnderSavepointWhen(bool skipping, int options);

// `statements` of one Jet statement under a savepoint of their own, for a
// transaction: a failure takes back exactly these, after the statements
// of UndoSavepoint. The rows of statement i are those of result i + 1.
std::vector<std::string> UnderSavepoint(std::vector<std::string> statements);
std::vector<std::string> UndoSavepoint();

// The statement that adds the date column `column` to `table`, named as
// `dialect` names a new column written without brackets.
std::string AddDateColumnStatement(const std::string& table, const std::string& column, const Dialect& dialect);

}  // namespace tu::db::server
