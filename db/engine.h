// The rules every engine shares, written once: an engine derives from
// Engine and supplies its primitives (run translated statements, read its
// catalog, begin, commit and roll back, open the rows of a result set), and
// Engine makes of them the operations of Database with their contracts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/engine_errors.h"
#include "db/jet/dialect.h"
#include "db/jet/schema.h"
#include "db/jet/translator.h"

namespace tu::db {

class Engine : public Database {
 public:
  // `abandonedBy` names the engine in the message of a transaction that it
  // abandoned ("Datenbankmodul", "Datenbankserver").
  explicit Engine(std::string abandonedBy) : abandonedBy_(std::move(abandonedBy)) {}

  // A failing statement raises an error with kFailOnError, when it took the
  // open transaction with it, or when it ends the file (EndsFile); else it
  // is skipped and counts no rows.
  int64_t execute(std::string_view sql, int options) final;
  std::unique_ptr<ResultSet> openResultSet(std::string_view sql, const std::vector<Value>& params) final;
  // Fails for an unknown table and for a column the table has already.
  void addDateField(std::string_view table, std::string_view column) final;
  bool hasIndexOn(std::string_view table, const std::vector<std::string>& columns) final;
  std::vector<std::string> columnsOf(std::string_view table) final;
  std::vector<std::string> primaryKeyOf(std::string_view table) final;
  void beginTrans() final;
  // Tells a transaction that the engine abandoned (kDatabaseAborted) from
  // one that was never begun.
  void commitTrans() final;
  void rollback() final;
  // A transaction is open on the connection; an engine whose connection
  // keeps a failed transaction open until its rollback says so here.
  bool inTransaction() const override { return connectionInTransaction(); }

 protected:
  // `error` of the Jet statement `jet`, as execute and openResultSet raise
  // it: a missing column gets the table the statement works on.
  static Error InStatement(const Error& error, const std::string& jet);

  // Throws kDatabaseMisuse once the connection is closed.
  virtual void requireOpen() const = 0;
  // The schema of the database; read again after schemaChanged.
  virtual const Schema& schema() = 0;
  // Tables, columns or indexes may have changed.
  virtual void schemaChanged() = 0;
  // schemaChanged, and the translations kept for the old schema are
  // dropped: what the engine calls where its schema may have changed.
  void forgetSchema() {
    translations_.clear();
    schemaChanged();
  }

  // How Jet statements are written for this engine. An engine whose
  // database speaks Jet SQL itself has no dialect and overrides translate
  // and translateQuery to pass the statements through as written. Where the
  // dialect takes literals as parameters, each shape of statement is
  // translated once (TranslationCache).
  virtual const Dialect& dialect() const = 0;
  virtual JetStatement translate(const std::string& jet);
  virtual JetQuery translateQuery(const std::string& jet);

  // Runs the statements of one Jet statement `jet` as one unit: all of them
  // or, when one fails, none; an engine that prepares statements by their
  // shape sends the shape (JetStatement::shape). Returns the rows changed by
  // the last of them. A failure must leave the transaction usable where the
  // caller skips it: without kFailOnError in `options`, or in a SkipScope.
  virtual int64_t run(JetStatement statement, const std::string& jet, int options) = 0;
  // The rows of a translated result-set query, `params` bound.
  virtual std::unique_ptr<ResultSet> openRows(const JetQuery& query, const std::vector<Value>& params,
                                              const std::string& jet) = 0;
  // Adds the date column `column` to `table`, which lacks it.
  virtual void addDateColumn(const std::string& table, std::string_view column) = 0;
  // The columns of the index stored as `index`, in index order, up to the
  // first that is an expression.
  virtual std::vector<std::string> indexColumns(const std::string& index) = 0;

  // The transaction primitives on the connection: begin one (none is open),
  // commit the open one, roll back the open one. EngineOn takes the last
  // three from its connection.
  virtual void beginOnConnection() = 0;
  virtual void commitOnConnection() = 0;
  virtual void rollBackOnConnection() = 0;
  // A transaction is open on the connection, also one that failed and that
  // only a rollback ends.
  virtual bool connectionInTransaction() const = 0;

 private:
  std::string abandonedBy_;
  TranslationCache translations_;
  bool transactionBegun_ = false;  // by beginTrans, until commit or rollback
};

// An engine on one connection of type `Connection`, which it closes with
// the database. The connection offers isOpen, requireOpen, close (safe to
// call twice), inTransaction, commit and rollback.
//
// Closing, or destroying, the database rolls back an open transaction
// before the connection goes: half of a file is never left to what a driver
// or server does with a transaction at disconnect.
template <typename Connection>
class EngineOn : public Engine {
 public:
  EngineOn(std::string abandonedBy, std::shared_ptr<Connection> connection)
      : Engine(std::move(abandonedBy)), connection_(std::move(connection)) {}
  ~EngineOn() override { closeConnection(); }

  void close() override { closeConnection(); }

 protected:
  void requireOpen() const override { connection_->requireOpen(); }
  void commitOnConnection() override { connection_->commit(); }
  void rollBackOnConnection() override { connection_->rollback(); }
  bool connectionInTransaction() const override { return connection_->isOpen() && connection_->inTransaction(); }
  Connection& connection() const { return *connection_; }
  const std::shared_ptr<Connection>& sharedConnection() const { return connection_; }

 private:
  void closeConnection() noexcept {
    if (connection_->isOpen() && connection_->inTransaction()) {
      try {
        connection_->rollback();
      } catch (...) {
        // The connection goes all the same, and with it the transaction.
      }
    }
    connection_->close();
  }

  std::shared_ptr<Connection> connection_;
};

}  // namespace tu::db
