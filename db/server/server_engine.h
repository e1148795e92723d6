// What an engine on a PostgreSQL server does alike through libpq and through
// ODBC, written once: the exclusive open with the session's keywords and
// catalog, the catalog read again after the schema changed, the columns of
// an index from it, and a new date column under a savepoint where the caller
// skips its failure. An engine supplies its connection's "run this SQL"
// (runSql) and "run one statement, under a savepoint when guarded"
// (runOne).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/engine.h"
#include "db/server/catalog.h"
#include "db/server/dialect.h"
#include "db/server/session.h"

namespace tu::db::server {

template <typename Connection, typename ServerDialect = PostgresDialect>
class ServerEngine : public EngineOn<Connection> {
 public:
  using EngineOn<Connection>::EngineOn;

  // The exclusive open (session.h).
  void open() {
    Session session = OpenSession(runSql());
    dialect_.setKeywords(std::move(session.keywords));
    catalog_ = std::move(session.catalog);
  }

 protected:
  // The connection's plain SQL: the catalog's queries and the session's.
  virtual RunSql runSql() = 0;
  // Runs `sql` alone, under a savepoint when `guarded`.
  virtual void runOne(const std::string& sql, bool guarded) = 0;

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
