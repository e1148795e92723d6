#include "db/postgres/postgres_database.h"

#include <algorithm>
#include <utility>

#include "db/jet/token_text.h"
#include "db/jet/translator.h"
#include "db/postgres/catalog.h"
#include "db/postgres/connection.h"
#include "db/postgres/dialect.h"
#include "db/postgres/result_set.h"
#include "db/postgres/values.h"
#include "platform/text.h"

namespace tu::db {

namespace {

using postgres::Command;
using postgres::Connection;
using postgres::Result;

// The other client sessions on this database, another tarifupdate's among
// them: while there is one, the open fails. Where the server hides
// another role's sessions (backend_type is null then), those busy with
// VACUUM or ANALYZE are taken for the server's own autovacuum workers.
constexpr const char* kOtherSessions =
    "SELECT count(*) FROM pg_catalog.pg_stat_activity a"
    " WHERE a.datname = current_database() AND a.pid <> pg_catalog.pg_backend_pid()"
    " AND coalesce(a.backend_type, 'client backend') = 'client backend'"
    " AND (a.backend_type IS NOT NULL OR a.pid NOT IN (SELECT pid FROM pg_catalog.pg_stat_progress_vacuum"
    " UNION ALL SELECT pid FROM pg_catalog.pg_stat_progress_analyze))";

class PostgresDatabase : public Database {
 public:
  explicit PostgresDatabase(std::shared_ptr<Connection> connection) : c_(std::move(connection)) {}
  ~PostgresDatabase() override { c_->close(); }

  // The statements of the open, in one round trip: the session's settings,
  // the other sessions, the collation for text, the keywords and the
  // catalog. Creating the collation is a write: a server or database that
  // takes no writes refuses it (read-only).
  void open() {
    std::vector<Command> commands = {
        Command{"SET DateStyle = 'ISO, YMD'"},
        Command{"SET standard_conforming_strings = on"},
        Command{kOtherSessions},
        Command{postgres::CreateNoCaseCollation()},
        Command{postgres::PostgresDialect::KeywordQuery()},
    };
    for (Command& query : postgres::CatalogQueries()) commands.push_back(std::move(query));
    const std::vector<Result> results = c_->roundTrip(commands);
    if (const std::string others = results[2].text(0, 0); others != "0")
      throw EngineError(kDatabaseBusy, "Mit der Datenbank sind " + others + " andere Sitzungen verbunden");
    std::unordered_set<std::string> keywords;
    for (int row = 0; row < results[4].rows(); ++row) keywords.insert(results[4].text(row, 0));
    dialect_.setKeywords(std::move(keywords));
    catalog_ = postgres::ReadCatalog(results[5], results[6]);
  }

  int64_t execute(std::string_view sql, int options) override {
    c_->requireOpen();
    int64_t rows = 0;
    const std::string jet(sql);
    const bool wasInTransaction = inTransaction();
    try {
      std::vector<Command> commands = translate(jet);
      try {
        rows = c_->run(commands, guarded(options)).back().changed();
      } catch (const Error& error) {
        throw error.withContext(jet);
      }
    } catch (const Error& error) {
      if (!skipped(error, options, wasInTransaction)) throw;
    }
    return rows;
  }

  // Sent with the next round trip; a failure is reported there.
  void executeLater(std::string_view sql, int options, std::function<void(int64_t rows)> done,
                    std::function<void(const Error&)> failed) override {
    c_->requireOpen();
    const std::string jet(sql);
    // A statement without kFailOnError skips its own failure, as execute
    // does, and counts no rows.
    if (!failed && !(options & kFailOnError)) failed = [done](const Error&) { done(0); };
    if (failed) {
      failed = [this, skip = std::move(failed)](const Error& error) {
        if (EndsTransaction(error, *this)) throw error;
        skip(error);
      };
    }
    std::vector<Command> commands;
    try {
      commands = translate(jet);
    } catch (const Error& error) {
      if (!failed) throw;
      return failed(error);
    }
    const bool guarded = c_->skippingFailures() || failed != nullptr;
    Connection::Later later{[done](const std::vector<Result>& results) { done(results.back().changed()); },
                            std::move(failed), jet};
    c_->runLater(std::move(commands), guarded, std::move(later));
  }

  void inTurn(std::function<void()> step) override {
    c_->requireOpen();
    c_->runLater({}, false, Connection::Later{[step = std::move(step)](const std::vector<Result>&) { step(); }});
  }

  void flush() override { c_->flush(); }

  std::unique_ptr<ResultSet> openResultSet(std::string_view sql, const std::vector<Value>& params) override {
    c_->requireOpen();
    const std::string jet(sql);
    return postgres::OpenPostgresResultSet(c_, translateQuery(jet), params, jet);
  }

  // The queries go out together, with the writes waiting for the next
  // round trip; a failing one is named in its error.
  std::vector<std::unique_ptr<ResultSet>> openResultSets(const std::vector<std::string>& sqls) override {
    c_->requireOpen();
    std::vector<JetQuery> queries;
    for (const std::string& jet : sqls) queries.push_back(translateQuery(jet));
    std::vector<Result> results(queries.size());
    for (size_t i = 0; i < queries.size(); ++i) {
      c_->runLater({postgres::QueryCommand(queries[i], {})}, c_->skippingFailures(),
                   Connection::Later{[&results, i](const std::vector<Result>& read) { results[i] = read.front(); },
                                     nullptr, sqls[i]});
    }
    c_->flush();
    std::vector<std::unique_ptr<ResultSet>> sets;
    for (size_t i = 0; i < queries.size(); ++i) sets.push_back(postgres::ResultSetOf(c_, queries[i], results[i]));
    return sets;
  }

  void addDateField(std::string_view table, std::string_view column) override {
    c_->requireOpen();
    const TableInfo* info = schema().findTable(table);
    if (!info) throw EngineError(kDatabaseFailed, "Tabelle nicht gefunden: " + std::string(table));
    if (const ColumnInfo* existing = info->findColumn(column))
      throw EngineError(kDatabaseFailed,
                        "Das Feld " + existing->name + " ist in der Tabelle " + info->name + " bereits vorhanden");
    const std::string sql = "ALTER TABLE " + QuoteName(info->name) + " ADD COLUMN " +
                            QuoteName(dialect_.newName(std::string(column), false)) + " date";
    schemaChanged();
    try {
      c_->run(Command{sql}, c_->skippingFailures());
    } catch (const Error& error) {
      throw error.withContext(sql);
    }
  }

  bool hasIndexOn(std::string_view table, const std::vector<std::string>& columns) override {
    c_->requireOpen();
    const TableInfo* info = schema().findTable(table);
    if (!info) return false;
    for (const std::string& index : info->indexes) {
      const std::vector<std::string>& indexed = catalog_.indexColumns[index];
      if (indexed.size() >= columns.size() &&
          std::equal(columns.begin(), columns.end(), indexed.begin(),
                     [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); }))
        return true;
    }
    return false;
  }

  // The file's transaction takes every table in an exclusive lock at once,
  // without waiting: no other session reads half an import, and one that
  // connects meanwhile waits for the commit.
  void beginTrans() override {
    c_->requireOpen();
    if (inTransaction()) throw EngineError(kDatabaseFailed, "Es ist bereits eine Transaktion offen");
    std::vector<Command> commands = {Command{"BEGIN"}};
    std::string tables;
    for (const TableInfo& table : schema().tables()) tables += (tables.empty() ? "" : ", ") + QuoteName(table.name);
    if (!tables.empty()) commands.push_back(Command{"LOCK TABLE " + tables + " IN ACCESS EXCLUSIVE MODE NOWAIT"});
    try {
      c_->roundTrip(commands);
    } catch (const Error&) {
      if (c_->inTransaction()) c_->roundTrip({Command{"ROLLBACK"}});
      throw;
    }
    transactionBegun_ = true;
  }

  void commitTrans() override {
    c_->requireOpen();
    const bool begun = std::exchange(transactionBegun_, false);
    if (!inTransaction()) {
      if (begun) {
        throw EngineError(kDatabaseAborted,
                          "Die Transaktion wurde vom Datenbankserver abgebrochen; ihre Änderungen sind verloren");
      }
      throw EngineError(kDatabaseFailed, "Es ist keine Transaktion offen");
    }
    c_->roundTrip({Command{"COMMIT"}});
  }

  void rollback() override {
    transactionBegun_ = false;
    c_->dropWaiting();
    if (!c_->isOpen() || !c_->inTransaction()) return;
    schemaChanged();  // the rollback may take tables and columns back
    c_->roundTrip({Command{"ROLLBACK"}});
  }

  bool inTransaction() const override { return c_->inTransaction() && !c_->transactionAborted(); }

  void close() override { c_->close(); }

 protected:
  void skipFailures(bool on) override { c_->skipFailures(on); }

 private:
  // A result-set text translated. Rows come in the order of the primary
  // key, as Jet gives a table's rows, where the statement names none: the
  // server's physical order changes with every update.
  JetQuery translateQuery(const std::string& jet) {
    try {
      JetQuery query = TranslateJetQuery(jet, schema(), dialect_);
      const auto key = catalog_.primaryKeys.find(query.table->name);
      if (key != catalog_.primaryKeys.end() && TokenText(jet).findAtTopLevel("ORDER", 0) == TokenText::npos) {
        std::string order = " ORDER BY ";
        for (size_t k = 0; k < key->second.size(); ++k) order += (k ? ", " : "") + QuoteName(key->second[k]);
        query.sql += order;
        if (query.shape) query.shape->sql += order;
      }
      return query;
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
  }

  // The server's commands of a Jet statement.
  std::vector<Command> translate(const std::string& jet) {
    JetStatement translated;
    try {
      translated = TranslateJet(jet, schema(), dialect_);
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
    // Also when the statement fails: the catalog is read again either way.
    if (translated.changesSchema) schemaChanged();
    std::vector<Command> commands;
    if (translated.shape) {
      // The statement in its shape, prepared once for every statement of it.
      Command command{std::move(translated.shape->sql), {}, true};
      for (const JetLiteral& literal : translated.shape->literals) {
        command.params.emplace_back(literal.value);
        command.types.push_back(postgres::LiteralType(literal));
      }
      command.shown = std::move(translated.statements.front());
      commands.push_back(std::move(command));
      return commands;
    }
    for (std::string& statement : translated.statements) commands.push_back(Command{std::move(statement)});
    return commands;
  }

  // Under a savepoint: the statement's failure is skipped, by the caller
  // or by its options.
  bool guarded(int options) const { return c_->skippingFailures() || !(options & kFailOnError); }

  // Whether the failure of a statement run with `options` is skipped. A
  // failing statement that took the open transaction with it never is:
  // what the caller does next would run outside it.
  bool skipped(const Error& error, int options, bool wasInTransaction) const {
    const bool transactionLost = wasInTransaction && !inTransaction();
    return !(options & kFailOnError) && !transactionLost && !EndsFile(error.number());
  }

  const Schema& schema() {
    if (catalogStale_) {
      const std::vector<Result> results = c_->roundTrip(postgres::CatalogQueries());
      catalog_ = postgres::ReadCatalog(results[0], results[1]);
      catalogStale_ = false;
    }
    return catalog_.schema;
  }
  void schemaChanged() {
    catalogStale_ = true;
    c_->forgetPrepared();
  }

  std::shared_ptr<Connection> c_;
  postgres::PostgresDialect dialect_;
  postgres::Catalog catalog_;
  bool catalogStale_ = false;
  bool transactionBegun_ = false;  // by beginTrans, until commit or rollback
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& hostPath, const std::string& conninfo) {
  try {
    auto connection = std::make_shared<Connection>(conninfo, postgres::SecretsOf(conninfo));
    auto database = std::make_unique<PostgresDatabase>(connection);
    database->open();
    return database;
  } catch (const Error& error) {
    throw error.withContext(hostPath);
  }
}

}  // namespace tu::db
