// What an engine on a PostgreSQL server does alike through libpq and through
// ODBC, written once: the exclusive open with the session's keywords and
// catalog, the catalog read again after the schema changed, the columns of
// an index from it, a new date column under a savepoint where the caller
// skips its failure, and the statements and queries whose results wait for
// the next round trip (waiting.h). An engine supplies its connection's "run
// this SQL" (runSql), "run one statement, under a savepoint when guarded"
// (runOne), and its commands of a statement and of a query and the result
// set of a query's result. The connection offers runLater and flush, with
// its `Command`, `Result` and `Later` (waiting.h), and Changed(result)
// gives the rows a result changed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/engine.h"
#include "db/engine_errors.h"
#include "db/server/catalog.h"
#include "db/server/dialect.h"
#include "db/server/session.h"

namespace tu::db::server {

template <typename Connection, typename ServerDialect = PostgresDialect>
class ServerEngine : public EngineOn<Connection> {
 public:
  using EngineOn<Connection>::EngineOn;
  using Command = typename Connection::Command;
  using Result = typename Connection::Result;
  using Later = typename Connection::Later;

  // The exclusive open (session.h).
  void open() {
    Session session = OpenSession(runSql());
    dialect_.setKeywords(std::move(session.keywords));
    catalog_ = std::move(session.catalog);
  }

  // Sent with the next round trip; a failure is reported there.
  void executeLater(std::string_view sql, int options, std::function<void(int64_t rows)> done,
                    std::function<void(const Error&)> failed) override {
    this->requireOpen();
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
      JetStatement translated = this->translate(jet);
      if (translated.changesSchema) this->forgetSchema();
      commands = commandsOf(std::move(translated));
    } catch (const Error& error) {
      if (!failed) throw Engine::InStatement(error.withContext(jet), jet);
      return failed(Engine::InStatement(error.withContext(jet), jet));
    }
    const bool guarded = this->connection().skippingFailures() || failed != nullptr;
    Later later{[done](const std::vector<Result>& results) { done(Changed(results.back())); }, std::move(failed),
                [jet](const Error& error) { return Engine::InStatement(error.withContext(jet), jet); }};
    this->connection().runLater(std::move(commands), guarded, std::move(later));
  }

  // The queries go out together, with the writes waiting for the next
  // round trip; a failing one is named in its error.
  std::vector<std::unique_ptr<ResultSet>> openResultSets(const std::vector<std::string>& sqls) override {
    this->requireOpen();
    std::vector<JetQuery> queries;
    for (const std::string& jet : sqls) {
      try {
        queries.push_back(this->translateQuery(jet));
      } catch (const Error& error) {
        throw error.withContext(jet);
      }
    }
    std::vector<Result> results(queries.size());
    for (size_t i = 0; i < queries.size(); ++i) {
      this->connection().runLater(
          {queryCommand(queries[i])}, this->connection().skippingFailures(),
          Later{[&results, i](const std::vector<Result>& read) { results[i] = read.front(); }, nullptr,
                [jet = sqls[i]](const Error& error) { return Engine::InStatement(error.withContext(jet), jet); }});
    }
    this->connection().flush();
    std::vector<std::unique_ptr<ResultSet>> sets;
    for (size_t i = 0; i < queries.size(); ++i) sets.push_back(resultSetOf(queries[i], std::move(results[i])));
    return sets;
  }

  void inTurn(std::function<void()> step) override {
    this->requireOpen();
    this->connection().runLater({}, false, Later{[step = std::move(step)](const std::vector<Result>&) { step(); }});
  }

  void flush() override { this->connection().flush(); }

 protected:
  // The connection's plain SQL: the catalog's queries and the session's.
  virtual RunSql runSql() = 0;
  // Runs `sql` alone, under a savepoint when `guarded`.
  virtual void runOne(const std::string& sql, bool guarded) = 0;
  // The connection's commands of a translated statement, and of a query
  // without parameters; the result set of the query's result.
  virtual std::vector<Command> commandsOf(JetStatement translated) const = 0;
  virtual Command queryCommand(const JetQuery& query) const = 0;
  virtual std::unique_ptr<ResultSet> resultSetOf(const JetQuery& query, Result result) = 0;

  void skipFailures(bool on) override { this->connection().skipFailures(on); }
  const Schema& schema() override {
    if (catalogStale_) {
      catalog_ = ReadCatalog(runSql());
      catalogStale_ = false;
    }
    return catalog_.schema;
  }
  void schemaChanged() override { catalogStale_ = true; }
  const Dialect& dialect() const override { return dialect_; }
  void addDateColumn(const std::string& table, std::string_view column) override {
    const std::string sql = AddDateColumnStatement(table, std::string(column), dialect_);
    try {
      runOne(sql, this->connection().skippingFailures());
    } catch (const Error& error) {
      throw error.withContext(sql);
    }
  }
  std::vector<std::string> indexColumns(const std::string& index) override { return catalog_.columnsOfIndex(index); }

  ServerDialect dialect_;

 private:
  Catalog catalog_;
  bool catalogStale_ = false;
};

}  // namespace tu::db::server
