#include "db/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "db/jet/translator.h"
#include "db/sqlite/connection.h"
#include "db/sqlite/functions.h"
#include "db/sqlite/result_set.h"
#include "platform/env.h"
#include "platform/text.h"

namespace tu::db {

namespace {

constexpr int kAborted = kDatabaseError + SQLITE_ABORT;  // the transaction is gone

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

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  ~SqliteDatabase() override { connection_->close(); }

  int64_t execute(std::string_view sql, int options) override {
    Connection& c = *connection_;
    c.requireOpen();
    const std::string jet(sql);
    const bool wasInTransaction = !sqlite3_get_autocommit(c.db);
    try {
      JetStatement translated;
      try {
        translated = TranslateJet(jet, c.currentSchema(), c.dialect);
      } catch (const Error& error) {
        throw error.withContext(jet);
      }
      // Also when the statement fails: part of it may have been carried out
      // before the rollback, and the schema is read again either way.
      if (translated.changesSchema) c.schemaLoaded = false;
      return c.runAll(translated.statements, jet);
    } catch (const Error& error) {
      // A failing statement that took the open transaction with it is never
      // skipped: what the caller does next would run outside it.
      const bool transactionLost = wasInTransaction && sqlite3_get_autocommit(c.db);
      if ((options & kFailOnError) || transactionLost || EndsFile(error.number())) throw;
      return 0;
    }
  }

  std::unique_ptr<ResultSet> openResultSet(std::string_view sql, const std::vector<Value>& params) override {
    Connection& c = *connection_;
    c.requireOpen();
    const std::string jet(sql);
    JetQuery query;
    try {
      query = TranslateJetQuery(jet, c.currentSchema(), c.dialect);
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
    return OpenSqliteResultSet(connection_, query, params, jet);
  }

  void addDateField(std::string_view table, std::string_view column) override {
    Connection& c = *connection_;
    c.requireOpen();
    const TableInfo* info = c.currentSchema().findTable(table);
    if (!info) throw EngineError(kDatabaseFailed, "Tabelle nicht gefunden: " + std::string(table));
    if (const ColumnInfo* existing = info->findColumn(column))
      throw EngineError(kDatabaseFailed,
                        "Das Feld " + existing->name + " ist in der Tabelle " + info->name + " bereits vorhanden");
    const std::string sql = "ALTER TABLE " + QuoteName(info->name) + " ADD COLUMN " + QuoteName(column) + " DATE";
    c.schemaLoaded = false;
    c.run(sql);
  }

  bool hasIndexOn(std::string_view table, const std::vector<std::string>& columns) override {
    Connection& c = *connection_;
    c.requireOpen();
    const TableInfo* info = c.currentSchema().findTable(table);
    if (!info) return false;
    for (const std::string& index : info->indexes) {
      const std::vector<std::string> indexed = IndexedColumns(c, index);
      if (indexed.size() < columns.size()) continue;
      if (std::equal(columns.begin(), columns.end(), indexed.begin(),
                     [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); }))
        return true;
    }
    return false;
  }

  void beginTrans() override {
    Connection& c = *connection_;
    c.requireOpen();
    if (!sqlite3_get_autocommit(c.db)) throw EngineError(kDatabaseFailed, "Es ist bereits eine Transaktion offen");
    c.run("BEGIN");
    c.transactionBegun = true;
  }

  void commitTrans() override {
    Connection& c = *connection_;
    c.requireOpen();
    if (sqlite3_get_autocommit(c.db)) {
      const bool lost = c.transactionBegun;
      c.transactionBegun = false;
      if (lost) {
        throw EngineError(kAborted,
                          "Die Transaktion wurde vom Datenbankmodul abgebrochen; ihre Änderungen sind verloren");
      }
      throw EngineError(kDatabaseFailed, "Es ist keine Transaktion offen");
    }
    try {
      c.run("COMMIT");
    } catch (const Error&) {
      c.transactionBegun = !sqlite3_get_autocommit(c.db);
      throw;
    }
    c.transactionBegun = false;
  }

  void rollback() override {
    Connection& c = *connection_;
    c.transactionBegun = false;
    if (!c.db || sqlite3_get_autocommit(c.db)) return;
    c.schemaLoaded = false;  // the rollback may take tables and columns back
    c.run("ROLLBACK");
  }

  bool inTransaction() const override { return connection_->db && !sqlite3_get_autocommit(connection_->db); }

  void close() override { connection_->close(); }

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& hostPath) {
  auto connection = std::make_shared<Connection>();
  Connection& c = *connection;
  const int rc = sqlite3_open_v2(hostPath.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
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
  return std::make_unique<SqliteDatabase>(connection);
}

}  // namespace tu::db
