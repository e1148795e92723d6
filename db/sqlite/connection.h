// One SQLite connection of the engine: statements run to their end, the
// statements kept for reuse, the schema model read from the catalog.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "db/jet/schema.h"
#include "db/jet/translator.h"
#include "db/sqlite/dialect.h"
#include "db/sqlite/statement.h"
#include "db/sqlite/trace.h"

namespace tu::db::sqlite {

struct Connection {
  sqlite3* db = nullptr;
  SqliteDialect dialect;
  Schema schema;
  bool schemaLoaded = false;
  std::unordered_map<std::string, Statement> cache;
  std::unique_ptr<SqliteTrace> trace;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  // Releases the file; SQLite rolls back a transaction left open. Safe to
  // call twice.
  void close();
  bool isOpen() const { return db != nullptr; }
  void requireOpen() const;
  bool inTransaction() const { return db && !sqlite3_get_autocommit(db); }
  void commit() { run("COMMIT"); }
  void rollback() { run("ROLLBACK"); }

  // The error of SQLite's result code `rc`, with `context` (the statement as
  // the caller wrote it, or the path) appended when not empty.
  Error errorOf(int rc, const std::string& context) const;

  // Runs one statement to its end and returns the number of rows it
  // inserted, updated or deleted itself (not those of triggers).
  int64_t run(const std::string& sql, const std::string& context);
  int64_t run(const std::string& sql) { return run(sql, sql); }
  // Runs the statements of one Jet statement as one unit: all of them or,
  // when one fails, none. Returns the rows changed by the last of them.
  int64_t runAll(const std::vector<std::string>& statements, const std::string& context);

  // Runs a Jet statement in its shape, under a savepoint as runAll does: the
  // shape's statement from the cache with the literals bound, recorded in
  // the trace as `shown`. Returns the rows it changed.
  int64_t runShaped(const JetShape& shape, const std::string& shown, const std::string& context);
  // Binds the literals of `shape` after the statement's own `own`
  // parameters. False, with nothing bound, for an integer beyond 64 bits,
  // which SQLite reads as a real number: such a statement runs as written.
  static bool BindLiterals(sqlite3_stmt* statement, const JetShape& shape, int own);

  // Runs a statement without parameters and result from the cache.
  void runCached(const std::string& sql);
  // A prepared statement kept for the life of the connection, reset and
  // without bindings. A failure to prepare it names `context`, or `sql`.
  sqlite3_stmt* cached(const std::string& sql, const std::string& context = {});

  const Schema& currentSchema();
  void loadSchema();
};

}  // namespace tu::db::sqlite
