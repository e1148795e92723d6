// One connection of the engine to a PostgreSQL server: commands sent in
// round trips (one query string, or libpq's pipeline mode for commands with
// parameters), a statement of a transaction whose failure is skipped under a
// savepoint of its own, commands whose results can wait sent with the next
// round trip, prepared statements kept for reuse, the trace.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/postgres/errors.h"
#include "db/server/catalog.h"
#include "db/server/session.h"
#include "db/server/waiting.h"
#include "db/trace.h"

namespace tu::db::postgres {

// A statement with its parameters in text form ($1, $2, ...; nullopt is
// NULL). `keep`: prepared once on the server and reused by its text and
// parameter types, for the statements that run again and again with other
// values.
struct Command {
  std::string sql;
  std::vector<std::optional<std::string>> params = {};
  bool keep = false;
  // The types of the parameters; missing or 0: the server infers the type
  // from where the parameter stands.
  std::vector<Oid> types = {};
  // What the trace records, parameters filled in; empty: `sql`. A statement
  // whose literals travel as parameters shows them where they were written.
  std::string shown = {};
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
  // The result of a command that went with others as one (Connection::
  // sendTogether): no rows, `changed` of them changed.
  static Result Counted(int64_t changed) {
    Result result;
    result.counted_ = changed;
    return result;
  }

 private:
  std::shared_ptr<PGresult> result_;
  int64_t counted_ = -1;
};

// The rows `result` inserted, updated or deleted.
inline int64_t Changed(const Result& result) { return result.changed(); }

class Connection {
 public:
  using Command = postgres::Command;
  using Result = postgres::Result;

  // Connects with `conninfo` (client encoding UTF-8); `secrets` are kept out
  // of every message. Throws kDatabaseCantOpen with libpq's message.
  Connection(const std::string& conninfo, Secrets secrets);
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Ends the connection; the server rolls back a transaction left open.
  // Safe to call twice.
  void close();
  bool isOpen() const { return conn_ != nullptr; }
  void requireOpen() const;
  // Inside a transaction block (also one that a failure has aborted).
  bool inTransaction() const;
  // Inside a transaction block that a failure has aborted: only a rollback
  // is taken now.
  bool transactionAborted() const { return conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR; }
  void commit() { roundTrip({Command{"COMMIT"}}); }
  // What waits for the next round trip is rolled back unsent.
  void rollback() {
    dropWaiting();
    roundTrip({Command{"ROLLBACK"}});
  }
  const Secrets& secrets() const { return secrets_; }

  // Sends `commands` together, after those waiting to go out (later), and
  // waits once for all their results. The first failing command raises its
  // error; the server carries out none after it. Outside a transaction the
  // commands form one implicit transaction: all or nothing.
  std::vector<Result> roundTrip(const std::vector<Command>& commands);
  // The same inside a transaction; `guarded`: under a savepoint, so that a
  // failure takes back exactly these commands and leaves the transaction
  // usable (one more round trip, only then). Unguarded, a failure aborts the
  // transaction.
  std::vector<Result> run(const std::vector<Command>& commands, bool guarded);
  Result run(const Command& command, bool guarded) { return run(std::vector<Command>{command}, guarded).front(); }

  // What a command that went out later reports (db/server/waiting.h).
  using Later = server::Waiting<Command, Result>::Later;
  // Inside a transaction, `commands` go out with the next round trip (as
  // run with `guarded` would send them) and `later` hears of them when it
  // is back, in the order given; outside one they run at once. A failure
  // goes to `later.failed` only under a savepoint (guarded).
  void runLater(std::vector<Command> commands, bool guarded, Later later);
  // A round trip of its own for the commands waiting to go out, if any.
  void flush();
  // The commands waiting to go out are dropped unsent, unheard of: the
  // transaction is being rolled back.
  void dropWaiting() { waiting_.clear(); }

  // The caller skips the failures of the operations from now on (`on`), or
  // no longer; counted, so that such stretches may nest.
  void skipFailures(bool on) { skipping_ += on ? 1 : -1; }
  bool skippingFailures() const { return skipping_ > 0; }

  // Statements without parameters in one round trip (roundTrip), for the
  // rules that libpq and ODBC sessions share (session.h).
  server::RunSql runSql();

  // The prepared statements no longer fit the tables (a column was added,
  // a table replaced): they are dropped before the next command.
  void forgetPrepared() { preparedStale_ = !prepared_.empty(); }

 private:
  using Outcome = server::Outcome;
  using Unit = server::Waiting<Command, Result>::Unit;
  // The waiting units and `current` in round trips (db/server/waiting.h);
  // the results of `current`.
  std::vector<Result> exchange(Unit current);
  // One round trip of exactly `commands`; the failure in `outcome`.
  std::vector<Result> send(const std::vector<Command>& commands, Outcome& outcome);
  // Commands without parameters as one query string (the simple protocol);
  // with parameters each by itself in libpq's pipeline mode.
  std::vector<Result> simple(const std::vector<Command>& commands, Outcome& outcome);
  std::vector<Result> pipelined(const std::vector<Command>& commands, Outcome& outcome);
  // As pipelined, where the single-row inserts of one shape whose
  // parameters are numbers go as one (server::ManyInsert), under a savepoint:
  // where that fails, the commands from the first of them go one by one,
  // so that the failing one fails alone.
  std::vector<Result> sendTogether(const std::vector<Command>& commands, Outcome& outcome);
  void sendOne(const Command& command, std::vector<std::string>& prepares);
  void take(PGresult* result, size_t index, Outcome& outcome) const;
  void traceRoundTrip(const std::vector<Command>& commands);

  PGconn* conn_ = nullptr;
  Secrets secrets_;
  std::unordered_map<std::string, std::string> prepared_;  // statement text and types -> name
  // The insert of many rows of each single-row insert met, by text and
  // types; nullopt for a command that goes alone.
  std::unordered_map<std::string, std::optional<std::string>> manyInserts_;
  server::Waiting<Command, Result> waiting_;               // to go out with the next round trip
  int skipping_ = 0;
  bool preparedStale_ = false;
  int statements_ = 0;  // names given to prepared statements so far
  std::unique_ptr<Trace> trace_;
};

// The rows of `result` in text form.
server::TextRows TextRowsOf(const Result& result);

// `sql` with its $n placeholders replaced by the parameters as literals, as
// the trace records a command.
std::string WithParameters(const Command& command);

}  // namespace tu::db::postgres
