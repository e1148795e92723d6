#include "db/postgres/postgres_database.h"

#include <utility>

#include "db/engine.h"
#include "db/postgres/connection.h"
#include "db/postgres/result_set.h"
#include "db/postgres/values.h"
#include "db/server/catalog.h"
#include "db/server/dialect.h"
#include "db/server/lock.h"
#include "db/server/server_engine.h"
#include "db/server/session.h"

namespace tu::db::postgres {

namespace {

using postgres::Command;
using postgres::Connection;
using postgres::Result;

class PostgresDatabase : public server::ServerEngine<Connection> {
 public:
  using ServerEngine::ServerEngine;

  bool inTransaction() const override { return connection().inTransaction() && !connection().transactionAborted(); }

 protected:
  server::RunSql runSql() override { return connection().runSql(); }
  void runOne(const std::string& sql, bool guarded) override { connection().run(Command{sql}, guarded); }
  std::vector<Command> commandsOf(JetStatement translated) const override { return CommandsOf(std::move(translated)); }
  Command queryCommand(const JetQuery& query) const override { return postgres::QueryCommand(query, {}); }
  std::unique_ptr<ResultSet> resultSetOf(const JetQuery& query, Result result) override {
    return postgres::ResultSetOf(sharedConnection(), query, result);
  }
  // Statements prepared for the old tables are prepared again.
  void schemaChanged() override {
    ServerEngine::schemaChanged();
    connection().forgetPrepared();
  }

  // Under a savepoint only where the caller skips the failure: without
  // kFailOnError, or in a SkipScope (db/server/session.h). Any other
  // failure ends the file.
  int64_t run(JetStatement statement, const std::string& jet, int options) override {
    const bool guarded = server::UnderSavepointWhen(connection().skippingFailures(), options);
    try {
      return connection().run(CommandsOf(std::move(statement)), guarded).back().changed();
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
  }
  std::unique_ptr<ResultSet> openRows(const JetQuery& query, const std::vector<Value>& params,
                                      const std::string& jet) override {
    return postgres::OpenPostgresResultSet(sharedConnection(), query, params, jet);
  }

  // The file's transaction takes the tables of the import in an exclusive
  // lock at once, without waiting (db/server/lock.h): no other session
  // reads half an import, and one that connects meanwhile waits for the
  // commit.
  void beginOnConnection() override {
    std::vector<Command> commands = {Command{"BEGIN"}};
    if (const std::string lock = server::LockTablesStatement(schema()); !lock.empty())
      commands.push_back(Command{lock});
    try {
      connection().roundTrip(commands);
    } catch (const Error&) {
      if (connection().inTransaction()) connection().roundTrip({Command{"ROLLBACK"}});
      throw;
    }
  }

 private:
  // The server's commands of a translated Jet statement: a statement with
  // literals goes out in its shape, prepared once for every statement of
  // that shape, and the trace shows it as written.
  static std::vector<Command> CommandsOf(JetStatement translated) {
    std::vector<Command> commands;
    if (translated.shape) {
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

}  // namespace tu::db::postgres
