// One connection through the ODBC driver manager: statements carried out
// with SQLExecDirectW or prepared once per text, "?" parameters bound with
// the SQL type of what they stand for, results read as text, the transaction by
// SQLSetConnectAttrW(SQL_ATTR_AUTOCOMMIT) and SQLEndTran, statements whose
// results can wait sent with the next call that reaches the database, the
// trace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "db/odbc/api.h"
#include "db/odbc/diagnostics.h"
#include "db/odbc/handle.h"
#include "db/secrets.h"
#include "db/server/waiting.h"
#include "db/trace.h"

namespace tu::db::odbc {

// A "?" parameter: its text (nullopt is NULL) and the SQL type the driver
// is to send it as (values.h binds each in the C type that fits). Money
// travels as the exact decimal text with the type SQL_NUMERIC, scale 4,
// never as a floating-point number.
struct Parameter {
  std::optional<std::string> text;
  SQLSMALLINT sqlType = SQL_WVARCHAR;
  SQLSMALLINT scale = 4;  // of a SQL_NUMERIC or SQL_DECIMAL
};



// The outcome of one statement: its rows in text form, or the count of a
// change.
struct Rows {
  struct Column {
    std::string name;
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    std::string typeName = {};  // the database's name of the type, as the driver gives it
  };
  std::vector<Column> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
  int64_t changed = 0;  // rows inserted, updated or deleted; 0 for others
};

// A statement and its parameters; `written` is the statement as the import
// wrote it, for the trace, where `sql` is its shape (empty: `sql` with its
// parameters written in).
struct Statement {
  std::string sql;
  std::vector<Parameter> params = {};
  std::string written = {};
  // For each result, the columns where the caller knows them already (a
  // statement prepared on the server gives the same columns each time), so
  // that they are not described again; null or missing: described.
  std::vector<const std::vector<Rows::Column>*> described = {};
  // A query that only reads: its rows may come back in another form of the
  // same text (server_batch.h).
  bool reads = false;
};

// The catalog functions the engine reads a schema with.
enum class CatalogCall {
  tables,       // SQLTablesW: the tables (TABLE_NAME is column 3)
  columns,      // SQLColumnsW: a table's columns (COLUMN_NAME 4, TYPE_NAME 6)
  indexes,      // SQLStatisticsW: its indexes (INDEX_NAME 6, ORDINAL_POSITION 8, COLUMN_NAME 9)
  rowIdentity,  // SQLSpecialColumnsW(SQL_BEST_ROWID): the columns that identify a row (COLUMN_NAME 2)
};

// A query whose rows stay open for positioned updates: a keyset-driven
// cursor that the driver keeps until the handle is freed. A cursor that
// outlives its connection leaves its handle alone: the driver manager freed
// it with the connection.
struct Cursor {
  Handle stmt;
  Rows rows;  // every row, read when the cursor was opened
  std::shared_ptr<const bool> connected;

  Cursor(Handle handle, std::shared_ptr<const bool> open) : stmt(std::move(handle)), connected(std::move(open)) {}
  Cursor(Cursor&&) = default;
  Cursor& operator=(Cursor&&) = default;
  ~Cursor() {
    if (!connected || !*connected) stmt.release();
  }
};

class Connection;

// How statements whose results waited go out together in one round trip,
// for a database that takes several statements in one text: as
// Connection::runEach would carry them out, with the same results and the
// same failure at the same place.
class Together {
 public:
  virtual ~Together() = default;
  virtual std::vector<Rows> send(Connection& connection, const std::vector<Statement>& statements,
                                 server::Outcome& outcome) = 0;
  // The connection's prepared statements are gone or no longer fit.
  virtual void forgetPrepared() {}
};

// The rows `result` inserted, updated or deleted.
inline int64_t Changed(const Rows& result) { return result.changed; }

class Connection {
 public:
  using Command = Statement;
  using Result = Rows;

  // Connects with `connectionString` and no prompt; `secrets` are kept out
  // of every message, and so is every password of the completed connection
  // string that the driver gives back (from a DSN, for one). Throws
  // kDatabaseCantOpen (kDatabaseBusy for a database that another program
  // holds), with the kind of the driver manager's first diagnostic.
  // Where `diagnostics` is given, it receives the driver's records of a
  // connection that failed.
  Connection(const std::string& connectionString, Secrets secrets, std::vector<Diagnostic>* diagnostics = nullptr);
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Disconnects; the database rolls back an open transaction. Safe to call
  // twice.
  void close();
  bool isOpen() const { return static_cast<bool>(dbc_); }
  void requireOpen() const;
  const Secrets& secrets() const { return secrets_; }

  // SQLGetInfoW's text for `info` (SQL_DBMS_NAME, SQL_DBMS_VER, ...).
  std::string info(SQLUSMALLINT info) const;

  // Carries out `statement`; one Rows for each of its results (several
  // when the text holds several statements the driver sends together).
  // A lost connection closes this one and throws kDatabaseIoError.
  std::vector<Rows> run(const Statement& statement);

  // Carries out the one statement `statement` through the statement
  // prepared for its text (SQLPrepareW once, the parameters bound anew for
  // each run): where the driver prepares on the server, the server plans
  // it once. The prepared statements go with forgetPrepared, with the
  // connection, and where the driver deletes them at the end of a
  // transaction (SQL_CURSOR_COMMIT_BEHAVIOR), at commit and rollback.
  Rows runPrepared(const Statement& statement);
  // Tables or columns changed: the prepared statements are prepared again.
  void forgetPrepared() {
    prepared_.clear();
    if (together_) together_->forgetPrepared();
  }

  // What a statement that went out later reports (db/server/waiting.h).
  using Later = server::Waiting<Statement, Rows>::Later;
  // Inside a transaction, `statements` go out with the next call that
  // reaches the database (under a savepoint when `guarded`), and `later`
  // hears of them when they are back, in the order given; outside one they
  // run at once. A failure goes to `later.failed` only under a savepoint.
  // Every other call that reaches the database sends them first; rollback
  // and close drop them unsent.
  void runLater(std::vector<Statement> statements, bool guarded, Later later);
  // The statements waiting to go out, sent now.
  void flush();
  // How the waiting statements go out together; without it, or for one
  // statement, runEach sends them.
  void sendTogether(std::unique_ptr<Together> together) { together_ = std::move(together); }
  // Carries out `statements` in order, each in a round trip of its own
  // (one with parameters through its prepared statement), until one fails:
  // its error and place go to `outcome`. A lost connection is raised.
  std::vector<Rows> runEach(const std::vector<Statement>& statements, server::Outcome& outcome);

  // SQLGetInfoW's number for `info` (SQL_TXN_CAPABLE, ...); nullopt where
  // the driver gives none.
  std::optional<SQLUSMALLINT> infoNumber(SQLUSMALLINT info) const;

  // Carries out the query `statement` through a cursor that stays open
  // (a driver that keeps no keyset-driven cursor fails).
  Cursor openCursor(const Statement& statement);
  // Stores into row `position` (from 0) of `cursor` the fields that are set
  // (by column), through the driver's positioned update (SQLSetPos); the
  // fields that are not set keep their values.
  void updateAt(Cursor& cursor, size_t position, const std::vector<std::optional<Parameter>>& fields);

  // The rows of a catalog function, for `table` where it takes one.
  Rows catalog(CatalogCall call, const std::string& table = "");

  // Autocommit off: the statements from now on form one transaction until
  // commit or rollback, which turn autocommit back on.
  void begin();
  void commit();
  void rollback();
  bool inTransaction() const { return transaction_; }
  // The transaction is gone without a rollback of ours (the driver or the
  // database ended it).
  void transactionLost() { transaction_ = false; }

  // Statements are recorded in a trace.
  bool tracing() const { return trace_ != nullptr; }

  // While the caller skips the failures of the operations (a SkipScope of
  // Database), each runs under a savepoint of its own (db/server/session.h).
  void skipFailures(bool on) { skipping_ += on ? 1 : -1; }
  bool skippingFailures() const { return skipping_ > 0; }

 private:
  void setAutocommit(bool on);
  void endTransaction(SQLSMALLINT completion);
  // The error of the failed call; notes a lost connection, which the
  // caller closes once the handle is freed.
  [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle);
  Error failure(SQLSMALLINT type, SQLHANDLE handle);
  void trace(const Statement& statement);
  // The waiting statements and `current` (db/server/waiting.h).
  std::vector<Rows> exchange(server::Waiting<Statement, Rows>::Unit current);
  // `cursor`: the statement keeps a cursor for positioned updates.
  std::vector<Rows> results(const Statement& statement, Handle& stmt, bool cursor);
  // The results of the statement carried out on `stmt`, whose call returned
  // `rc`; the first alone, its cursor left open, when `first`.
  std::vector<Rows> collect(Handle& stmt, SQLRETURN rc, bool first,
                            const std::vector<const std::vector<Rows::Column>*>& described = {});

  Handle env_, dbc_;
  std::shared_ptr<bool> connected_ = std::make_shared<bool>(true);  // until close
  std::unordered_map<std::string, Handle> prepared_;  // by statement text
  bool commitDeletesPrepared_ = true;  // until the driver says otherwise
  Secrets secrets_;
  bool transaction_ = false;
  bool lost_ = false;  // the last failure found the connection gone
  int skipping_ = 0;   // SkipScopes open
  server::Waiting<Statement, Rows> waiting_;  // to go out with the next call
  std::unique_ptr<Together> together_;
  std::unique_ptr<Trace> trace_;
};

// True when the driver manager knows a driver called `name` (SQLDriversW),
// without regard to case.
bool DriverInstalled(const std::string& name);

// `sql` with its "?" placeholders outside quotes replaced by the parameters
// as literals, as the trace records a statement.
std::string WithParameters(const Statement& statement);

}  // namespace tu::db::odbc
