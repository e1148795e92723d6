#include "db/postgres/postgres_database.h"

#include <utility>

#include "db/engine.h"
#include "db/postgres/catalog.h"
#include "db/postgres/connection.h"
#include "db/postgres/dialect.h"
#include "db/postgres/result_set.h"
#include "db/server_lock.h"

namespace tu::db {

namespace {

using postgres::Command;
using postgres::Connection;
using postgres::Result;

class PostgresDatabase : public EngineOn<Connection> {
 public:
  using EngineOn::EngineOn;

  // The statements of the open, in one round trip: the session's settings,
  // the exclusive open (db/server_lock.h), the upper-case function for
  // text, the keywords and the catalog. Creating the function is a write: a
  // server or database that takes no writes refuses it (read-only).
  void open() {
    std::vector<Command> commands = {
        Command{"SET DateStyle = 'ISO, YMD'"},
        Command{"SET standard_conforming_strings = on"},
    };
    const std::vector<std::string> exclusive = server::ExclusiveOpenQueries();
    for (const std::string& query : exclusive) commands.push_back(Command{query});
    const size_t function = commands.size();
    commands.push_back(Command{postgres::CreateUpperCaseFunction()});
    commands.push_back(Command{postgres::PostgresDialect::KeywordQuery()});
    for (Command& query : postgres::CatalogQueries()) commands.push_back(std::move(query));
    const std::vector<Result> results = connection().roundTrip(commands);
    std::vector<std::string> values;
    for (size_t k = 0; k < exclusive.size(); ++k) values.push_back(results[2 + k].text(0, 0));
    server::CheckExclusiveOpen(values);
    std::unordered_set<std::string> keywords;
    const Result& keywordRows = results[function + 1];
    for (int row = 0; row < keywordRows.rows(); ++row) keywords.insert(keywordRows.text(row, 0));
    dialect_.setKeywords(std::move(keywords));
    catalog_ = postgres::ReadCatalog(results[function + 2], results[function + 3]);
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

  // The file's transaction takes the tables of the import in an exclusive
  // lock at once, without waiting (db/server_lock.h): no other session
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
