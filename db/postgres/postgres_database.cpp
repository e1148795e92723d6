#include "db/postgres/postgres_database.h"

#include <utility>

#include "db/engine.h"
#include "db/server/catalog.h"
#include "db/postgres/connection.h"
#include "db/server/dialect.h"
#include "db/postgres/result_set.h"
#include "db/server/lock.h"
#include "db/server/session.h"

namespace tu::db {

namespace {

using postgres::Command;
using postgres::Connection;
using postgres::Result;

class PostgresDatabase : public EngineOn<Connection> {
 public:
  using EngineOn::EngineOn;

  // The exclusive open (session.h).
  void open() {
    postgres::Session session = postgres::OpenSession(connection().runSql());
    dialect_.setKeywords(std::move(session.keywords));
    catalog_ = std::move(session.catalog);
  }

  bool inTransaction() const override { return connection().inTransaction() && !connection().transactionAborted(); }

 protected:
  const Schema& schema() override {
    if (catalogStale_) {
      catalog_ = postgres::ReadCatalog(connection().runSql());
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
    const std::string sql = postgres::AddDateColumnStatement(table, std::string(column), dialect_);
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

  // The file's transaction takes the tables of the import in an exclusive
  // lock at once, without waiting (db/server/lock.h): no other session
  // reads half an import, and one that connects meanwhile waits for the
  // commit.
  void begin() override {
    std::vector<Command> commands = {Command{"BEGIN"}};
    if (const std::string lock = server::LockTablesStatement(schema()); !lock.empty()) commands.push_back(Command{lock});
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
