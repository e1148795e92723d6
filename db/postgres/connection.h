// One connection of the engine to a PostgreSQL server: commands sent in
// round trips (one query string, or libpq's pipeline mode for commands with
// parameters), each statement of a transaction under a savepoint of its own,
// prepared statements kept for reuse, the trace.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/server/catalog.h"
#include "db/postgres/errors.h"
#include "db/server/session.h"
#include "db/trace.h"

namespace tu::db::postgres {

// A statement with its parameters in text form ($1, $2, ...; nullopt is
// NULL). `keep`: prepared once on the server and reused by its text, for
// the statements that run again and again with other values.
struct Command {
  std::string sql;
  std::vector<std::optional<std::string>> params = {};
  bool keep = false;
};

// The result of one command: rows in text form, or the count of a change.
class Result {
 public:
  explicit Result(PGresult* result = nullptr) : result_(result, &PQclear) {}

  int rows() const { return PQntuples(result_.get()); }
  int columns() const { return PQnfields(result_.get()); }
  // The value at `row`, `column` in text form; null for NULL.
  const char* text(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) ? nullptr : PQgetvalue(result_.get(), row, column);
  }
  std::string name(int column) const { return PQfname(result_.get(), column); }
  Oid type(int column) const { return PQftype(result_.get(), column); }
  // Rows inserted, updated or deleted; 0 for other commands.
  int64_t changed() const;

 private:
  std::shared_ptr<PGresult> result_;
};

class Connection {
 public:
  // Connects with `conninfo` (client encoding UTF-8); `secrets` are kept out
  // of every message. Throws kDatabaseCantOpen with libpq's message.
  Connection(const std::string& conninfo, Secrets secrets);
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Ends the connection; the server rolls back an open transaction. Safe to
  // call twice.
  void close();
  bool isOpen() const { return conn_ != nullptr; }
  void requireOpen() const;
  // Inside a transaction block (also one that a failure has aborted).
  bool inTransaction() const;
  // Inside a transaction block that a failure has aborted: only a rollback
  // is taken now.
  bool transactionAborted() const { return conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR; }
  const Secrets& secrets() const { return secrets_; }

  // Sends `commands` together and waits once for all their results. The
  // first failing command raises its error; the server carries out none
  // after it. Outside a transaction the commands form one implicit
  // transaction: all or nothing.
  std::vector<Result> roundTrip(const std::vector<Command>& commands);
  // The same, inside a transaction under a savepoint: a failure takes back
  // exactly these commands and leaves the transaction usable (one more
  // round trip, only then).
  std::vector<Result> run(const std::vector<Command>& commands);
  Result run(const Command& command) { return run(std::vector<Command>{command}).front(); }

  // Statements without parameters in one round trip (roundTrip), for the
  // rules that libpq and ODBC sessions share (session.h).
  RunSql runSql();

  // The prepared statements no longer fit the tables (a column was added,
  // a table replaced): they are dropped before the next command.
  void forgetPrepared() { preparedStale_ = !prepared_.empty(); }

 private:
  // What a round trip met: the first error, and whether the connection is
  // gone with it.
  struct Outcome {
    std::optional<Error> failure;
    bool lost = false;
  };
  // Commands without parameters as one query string (the simple protocol);
  // with parameters each by itself in libpq's pipeline mode.
  std::vector<Result> simple(const std::vector<Command>& commands, Outcome& outcome);
  std::vector<Result> pipelined(const std::vector<Command>& commands, Outcome& outcome);
  void send(const Command& command, std::vector<std::string>& prepares);
  void take(PGresult* result, Outcome& outcome) const;
  void traceRoundTrip(const std::vector<Command>& commands);

  PGconn* conn_ = nullptr;
  Secrets secrets_;
  std::unordered_map<std::string, std::string> prepared_;  // statement text -> name
  bool preparedStale_ = false;
  int statements_ = 0;  // names given to prepared statements so far
  std::unique_ptr<Trace> trace_;
};

// The rows of `result` in text form.
TextRows TextRowsOf(const Result& result);

// `sql` with its $n placeholders replaced by the parameters as literals, as
// the trace records a command.
std::string WithParameters(const Command& command);

}  // namespace tu::db::postgres
