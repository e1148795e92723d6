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

  // Sent with the next round trip; a failure is reported there.
  void executeLater(std::string_view sql, int options, std::function<void(int64_t rows)> done,
                    std::function<void(const Error&)> failed) override {
    requireOpen();
    const std::string jet(sql);
    // A failure that the caller skips never ends the transaction it leaves
    // usable; one that does is raised.
    if (failed) {
      failed = [this, skip = std::move(failed)](const Error& error) {
        if (EndsTransaction(error, *this)) throw error;
        skip(error);
      };
    }
    // A statement without kFailOnError skips its own failure, as execute
    // does, and counts no rows.
    if (!failed && !(options & kFailOnError)) failed = [done](const Error&) { done(0); };
    std::vector<Command> commands;
    try {
      JetStatement translated = translate(jet);
      if (translated.changesSchema) forgetSchema();
      commands = commandsOf(std::move(translated));
    } catch (const Error& error) {
      if (!failed) throw InStatement(error.withContext(jet), jet);
      return failed(InStatement(error.withContext(jet), jet));
    }
    const bool guarded = connection().skippingFailures() || failed != nullptr;
    Connection::Later later{[done](const std::vector<Result>& results) { done(results.back().changed()); },
                            std::move(failed),
                            [jet](const Error& error) { return InStatement(error.withContext(jet), jet); }};
    connection().runLater(std::move(commands), guarded, std::move(later));
  }

  // The queries go out together, with the writes waiting for the next
  // round trip; a failing one is named in its error.
  std::vector<std::unique_ptr<ResultSet>> openResultSets(const std::vector<std::string>& sqls) override {
    requireOpen();
    std::vector<JetQuery> queries;
    for (const std::string& jet : sqls) {
      try {
        queries.push_back(translateQuery(jet));
      } catch (const Error& error) {
        throw error.withContext(jet);
      }
    }
    std::vector<Result> results(queries.size());
    for (size_t i = 0; i < queries.size(); ++i) {
      connection().runLater(
          {postgres::QueryCommand(queries[i], {})}, connection().skippingFailures(),
          Connection::Later{[&results, i](const std::vector<Result>& read) { results[i] = read.front(); }, nullptr,
                            [jet = sqls[i]](const Error& error) { return InStatement(error.withContext(jet), jet); }});
    }
    connection().flush();
    std::vector<std::unique_ptr<ResultSet>> sets;
    for (size_t i = 0; i < queries.size(); ++i)
      sets.push_back(postgres::ResultSetOf(sharedConnection(), queries[i], results[i]));
    return sets;
  }

  void inTurn(std::function<void()> step) override {
    requireOpen();
    connection().runLater({}, false,
                          Connection::Later{[step = std::move(step)](const std::vector<Result>&) { step(); }});
  }

  void flush() override { connection().flush(); }

 protected:
  server::RunSql runSql() override { return connection().runSql(); }
  void runOne(const std::string& sql, bool guarded) override { connection().run(Command{sql}, guarded); }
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
      return connection().run(commandsOf(std::move(statement)), guarded).back().changed();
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
  static std::vector<Command> commandsOf(JetStatement translated) {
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
