#include "db/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <utility>

#include "base/text.h"
#include "db/engine.h"
#include "db/sqlite/connection.h"
#include "db/sqlite/functions.h"
#include "db/sqlite/result_set.h"
#include "db/sqlite/trial_vfs.h"
#include "os/env.h"

namespace tu::db::sqlite {

namespace {

// The columns of an index, in index order; none for an index on expressions.
std::vector<std::string> IndexedColumns(Connection& c, const std::string& index) {
  const std::string sql = "SELECT name FROM pragma_index_info(?1)";
  sqlite3_stmt* statement = c.cached(sql);
  ResetOnExit reset(statement);
  std::vector<std::string> columns;
  sqlite3_bind_text(statement, 1, index.data(), static_cast<int>(index.size()), SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (!name) break;
    columns.emplace_back(name);
  }
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw c.errorOf(rc, sql);
  return columns;
}

class SqliteDatabase : public EngineOn<Connection> {
 public:
  using EngineOn::EngineOn;

 protected:
  const Schema& schema() override { return connection().currentSchema(); }
  void schemaChanged() override { connection().schemaLoaded = false; }
  const Dialect& dialect() const override { return connection().dialect; }

  // Each statement under a savepoint of its own, which costs SQLite little;
  // one with literals in its shape, prepared once.
  int64_t run(JetStatement statement, const std::string& jet, int) override {
    if (statement.shape) return connection().runShaped(*statement.shape, statement.statements.front(), jet);
    return connection().runAll(statement.statements, jet);
  }
  std::unique_ptr<ResultSet> openRows(const JetQuery& query, const std::vector<Value>& params,
                                      const std::string& jet) override {
    return OpenSqliteResultSet(sharedConnection(), query, params, jet);
  }
  void addDateColumn(const std::string& table, std::string_view column) override {
    connection().run("ALTER TABLE " + QuoteName(table) + " ADD COLUMN " + QuoteName(column) + " DATE");
  }
  std::vector<std::string> indexColumns(const std::string& index) override {
    return IndexedColumns(connection(), index);
  }

  void beginOnConnection() override { connection().run("BEGIN"); }
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& hostPath, OpenMode mode) {
  auto connection = std::make_shared<Connection>();
  Connection& c = *connection;
  const int rc = sqlite3_open_v2(hostPath.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 mode == OpenMode::trialRun ? TrialVfs() : nullptr);
  if (rc != SQLITE_OK) {
    Error error = c.errorOf(rc, hostPath);
    c.close();
    throw error;
  }
  try {
    if (sqlite3_db_readonly(c.db, "main") == 1 || !Env::Default().isWritable(hostPath))
      throw EngineError(kDatabaseReadOnly, "Die Datei ist schreibgeschützt");
    RegisterJetFunctions(c.db);
    c.trace = StartTrace(c.db);
    // In exclusive locking mode SQLite keeps every lock it has taken until
    // the connection closes; the empty exclusive transaction takes the
    // strongest one now, and fails at once while anyone else holds any lock
    // (there is no busy handler). Reading the schema inside it also tells a
    // file that is no database.
    // Relations the practice database declares hold, as Jet enforces them:
    // a statement that would break one fails and changes nothing.
    c.run("PRAGMA foreign_keys = ON", "");
    c.run("PRAGMA locking_mode = EXCLUSIVE", "");
    c.run("BEGIN EXCLUSIVE", "");
    c.loadSchema();
    c.run("COMMIT", "");
  } catch (const Error& error) {
    c.close();
    throw error.withContext(hostPath);
  }
  return std::make_unique<SqliteDatabase>("Datenbankmodul", connection);
}

}  // namespace tu::db::sqlite
