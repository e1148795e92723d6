#include "db/postgres/postgres_database.h"

#include <utility>

#include "db/engine.h"
#include "db/postgres/catalog.h"
#include "db/postgres/connection.h"
#include "db/postgres/dialect.h"
#include "db/postgres/result_set.h"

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

class PostgresDatabase : public EngineOn<Connection> {
 public:
  using EngineOn::EngineOn;

  // The statements of the open, in one round trip: the session's settings,
  // the other sessions, the upper-case function for text, the keywords and
  // the catalog. Creating the function is a write: a server or database that
  // takes no writes refuses it (read-only).
  void open() {
    std::vector<Command> commands = {
        Command{"SET DateStyle = 'ISO, YMD'"},
        Command{"SET standard_conforming_strings = on"},
        Command{kOtherSessions},
        Command{postgres::CreateUpperCaseFunction()},
        Command{postgres::PostgresDialect::KeywordQuery()},
    };
    for (Command& query : postgres::CatalogQueries()) commands.push_back(std::move(query));
    const std::vector<Result> results = connection().roundTrip(commands);
    if (const std::string others = results[2].text(0, 0); others != "0")
      throw EngineError(kDatabaseBusy, "Mit der Datenbank sind " + others + " andere Sitzungen verbunden")
          .withKind(ErrorKind::kLockedByOther);
    std::unordered_set<std::string> keywords;
    for (int row = 0; row < results[4].rows(); ++row) keywords.insert(results[4].text(row, 0));
    dialect_.setKeywords(std::move(keywords));
    catalog_ = postgres::ReadCatalog(results[5], results[6]);
  }

  bool inTransaction() const override { return connection().inTransaction() && !connection().transactionAborted(); }

 protected:
  const Schema& schema() override {
    if (catalogStale_) {
      const std::vector<Result> results = connection().roundTrip(postgres::CatalogQueries());
      catalog_ = postgres::ReadCatalog(results[0], results[1]);
      catalogStale_ = false;
    }
    return catalog_.schema;
  }
  void schemaChanged() override {
    catalogStale_ = true;
    connection().forgetPrepared();
  }
  const Dialect& dialect() const override { return dialect_; }

  int64_t run(std::vector<std::string> statements, const std::string& jet) override {
    std::vector<Command> commands;
    for (std::string& statement : statements) commands.push_back(Command{std::move(statement)});
    try {
      return connection().run(commands).back().changed();
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
  }
  std::unique_ptr<ResultSet> openRows(const JetQuery& query, const std::vector<Value>& params,
                                      const std::string& jet) override {
    return postgres::OpenPostgresResultSet(sharedConnection(), query, params, jet);
  }
  void addDateColumn(const std::string& table, std::string_view column) override {
    const std::string sql = "ALTER TABLE " + QuoteName(table) + " ADD COLUMN " +
                            QuoteName(dialect_.newName(std::string(column), false)) + " date";
    try {
      connection().run(Command{sql});
    } catch (const Error& error) {
      throw error.withContext(sql);
    }
  }
  std::vector<std::string> indexColumns(const std::string& index) override {
    const auto found = catalog_.indexColumns.find(index);
    return found == catalog_.indexColumns.end() ? std::vector<std::string>{} : found->second;
  }

  // The file's transaction takes every table in an exclusive lock at once,
  // without waiting: no other session reads half an import, and one that
  // connects meanwhile waits for the commit.
  void begin() override {
    std::vector<Command> commands = {Command{"BEGIN"}};
    std::string tables;
    for (const TableInfo& table : schema().tables()) tables += (tables.empty() ? "" : ", ") + QuoteName(table.name);
    if (!tables.empty()) commands.push_back(Command{"LOCK TABLE " + tables + " IN ACCESS EXCLUSIVE MODE NOWAIT"});
    try {
      connection().roundTrip(commands);
    } catch (const Error&) {
      if (connection().inTransaction()) connection().roundTrip({Command{"ROLLBACK"}});
      throw;
    }
  }
  void commit() override { connection().roundTrip({Command{"COMMIT"}}); }
  void rollBack() override { connection().roundTrip({Command{"ROLLBACK"}}); }
  bool transactionOpen() const override { return connection().isOpen() && connection().inTransaction(); }

 private:
  postgres::PostgresDialect dialect_;
  postgres::Catalog catalog_;
  bool catalogStale_ = false;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& hostPath, const std::string& conninfo) {
  try {
    auto connection = std::make_shared<Connection>(conninfo, postgres::SecretsOf(conninfo));
    auto database = std::make_unique<PostgresDatabase>("Datenbankserver", connection);
    database->open();
    return database;
  } catch (const Error& error) {
    throw error.withContext(hostPath);
  }
}

}  // namespace tu::db
