#include "db/postgres/connection.h"

#include <algorithm>
#include <cstdlib>

#include "db/database.h"
#include "db/server_lock.h"

namespace tu::db::postgres {

namespace {

constexpr const char* kSavepoint = "tarifupdate";

// The server's notices (an identifier shortened, a table that did not
// exist) are no concern of the user's.
void IgnoreNotice(void*, const char*) {}

std::string Literal(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  std::string out = "'";
  for (char c : *value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

int64_t Result::changed() const {
  const char* count = PQcmdTuples(result_.get());
  return count && *count ? std::strtoll(count, nullptr, 10) : 0;
}

std::string WithParameters(const Command& command) {
  const std::string& sql = command.sql;
  if (command.params.empty()) return sql;
  std::string out;
  out.reserve(sql.size() + 16 * command.params.size());
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted run, doubled quotes inside, is copied as it is.
      size_t end = i + 1;
      while (end < sql.size() && !(sql[end] == c && (end + 1 >= sql.size() || sql[end + 1] != c))) {
        end += sql[end] == c ? 2 : 1;
      }
      out.append(sql, i, end + 1 - i);
      i = end + 1;
      continue;
    }
    size_t end = i + 1;
    while (c == '$' && end < sql.size() && sql[end] >= '0' && sql[end] <= '9') ++end;
    const size_t n = end > i + 1 ? std::strtoul(sql.c_str() + i + 1, nullptr, 10) : 0;
    if (n >= 1 && n <= command.params.size()) {
      out += Literal(command.params[n - 1]);
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

Connection::Connection(const std::string& conninfo, Secrets secrets) : secrets_(std::move(secrets)) {
  // The connection string is expanded in place of dbname; the application
  // name (by which other tarifupdates know this session, db/server_lock.h)
  // and the encoding after it win over those it names.
  const char* keywords[] = {"dbname", "application_name", "client_encoding", nullptr};
  const char* values[] = {conninfo.c_str(), server::kApplicationName, "UTF8", nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (conn_ && PQpass(conn_)) secrets_.add(PQpass(conn_));
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    Error error = EngineError(kDatabaseCantOpen, ConnectionMessage(conn_, secrets_));
    // The server asked for a password: none was given, or the one given did
    // not let the login through.
    error = error.withKind(conn_ && (PQconnectionNeedsPassword(conn_) || PQconnectionUsedPassword(conn_))
                               ? ErrorKind::kLoginRefused
                               : ErrorKind::kServerUnreachable);
    close();
    throw error;
  }
  PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
  trace_ = Trace::Open();
}

void Connection::close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  prepared_.clear();
  trace_.reset();
}

void Connection::requireOpen() const {
  if (!conn_) throw EngineError(kDatabaseMisuse, "Die Datenbank ist geschlossen");
}

bool Connection::inTransaction() const {
  if (!conn_) return false;
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void Connection::send(const Command& command, std::vector<std::string>& prepares) {
  std::vector<const char*> values;
  values.reserve(command.params.size());
  for (const auto& value : command.params) values.push_back(value ? value->c_str() : nullptr);
  const int count = static_cast<int>(values.size());
  int sent;
  if (command.keep && count > 0) {
    auto [it, added] = prepared_.try_emplace(command.sql);
    if (added) {
      // Kept only once the server has accepted it (see roundTrip).
      it->second = "tu" + std::to_string(++statements_);
      prepares.push_back(command.sql);
      if (!PQsendPrepare(conn_, it->second.c_str(), command.sql.c_str(), count, nullptr))
        throw ServerError(conn_, nullptr, secrets_);
    }
    sent = PQsendQueryPrepared(conn_, it->second.c_str(), count, values.data(), nullptr, nullptr, 0);
  } else {
    sent = PQsendQueryParams(conn_, command.sql.c_str(), count, nullptr, values.data(), nullptr, nullptr, 0);
  }
  prepares.emplace_back();
  if (!sent) throw ServerError(conn_, nullptr, secrets_);
}

std::vector<Result> Connection::roundTrip(const std::vector<Command>& commands) {
  requireOpen();
  std::vector<Command> all;
  if (preparedStale_) {
    all.push_back(Command{"DEALLOCATE ALL"});
    preparedStale_ = false;
    prepared_.clear();
  }
  all.insert(all.end(), commands.begin(), commands.end());
  traceRoundTrip(all);

  Outcome outcome;
  const bool bound = std::any_of(all.begin(), all.end(), [](const Command& c) { return !c.params.empty(); });
  std::vector<Result> results = bound ? pipelined(all, outcome) : simple(all, outcome);
  if (PQstatus(conn_) != CONNECTION_OK || outcome.lost) {
    // The server has ended the session; its transaction is gone with it.
    const Error lost = (outcome.failure && outcome.lost ? *outcome.failure : ServerError(conn_, nullptr, secrets_))
                           .withKind(ErrorKind::kConnectionLost);
    close();
    throw lost;
  }
  if (outcome.failure) throw *outcome.failure;
  return results;
}

void Connection::take(PGresult* result, Outcome& outcome) const {
  if (PQresultStatus(result) != PGRES_FATAL_ERROR) return;
  if (!outcome.failure) outcome.failure = ServerError(conn_, result, secrets_);
  // An error that libpq made itself (no SQLSTATE) is a connection lost.
  outcome.lost = outcome.lost || !PQresultErrorField(result, PG_DIAG_SQLSTATE);
}

std::vector<Result> Connection::simple(const std::vector<Command>& commands, Outcome& outcome) {
  // One query string: the server runs the statements in order, stops at the
  // first that fails, and outside a transaction block takes them as one.
  std::string text;
  for (const Command& command : commands) text += (text.empty() ? "" : "; ") + command.sql;
  if (!PQsendQuery(conn_, text.c_str())) throw ServerError(conn_, nullptr, secrets_);
  std::vector<Result> results;
  while (PGresult* result = PQgetResult(conn_)) {
    take(result, outcome);
    results.emplace_back(result);
  }
  return results;
}

std::vector<Result> Connection::pipelined(const std::vector<Command>& commands, Outcome& outcome) {
  if (PQenterPipelineMode(conn_) != 1) throw ServerError(conn_, nullptr, secrets_);
  // One entry per message sent: the text of a statement being prepared, or
  // empty for a command carried out.
  std::vector<std::string> sent;
  for (const Command& command : commands) send(command, sent);
  if (PQpipelineSync(conn_) != 1) throw ServerError(conn_, nullptr, secrets_);

  // Each message's result, followed by a null; then the sync.
  std::vector<Result> results;
  for (const std::string& preparing : sent) {
    Result first;
    bool have = false, accepted = false;
    while (PQstatus(conn_) == CONNECTION_OK) {
      PGresult* result = PQgetResult(conn_);
      if (!result) break;
      take(result, outcome);
      accepted = accepted || PQresultStatus(result) == PGRES_COMMAND_OK;
      if (!have) {
        first = Result(result);
        have = true;
      } else {
        PQclear(result);
      }
    }
    if (!preparing.empty() && !accepted) prepared_.erase(preparing);
    if (preparing.empty()) results.push_back(first);
  }
  while (PQstatus(conn_) == CONNECTION_OK && !outcome.lost) {
    PGresult* result = PQgetResult(conn_);
    if (!result) break;
    const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
    PQclear(result);
    if (sync) break;
  }
  if (PQstatus(conn_) == CONNECTION_OK && !outcome.lost) PQexitPipelineMode(conn_);
  return results;
}

std::vector<Result> Connection::run(const std::vector<Command>& commands) {
  if (!inTransaction()) return roundTrip(commands);
  std::vector<Command> guarded;
  guarded.reserve(commands.size() + 2);
  guarded.push_back(Command{std::string("SAVEPOINT ") + kSavepoint});
  guarded.insert(guarded.end(), commands.begin(), commands.end());
  guarded.push_back(Command{std::string("RELEASE SAVEPOINT ") + kSavepoint});
  std::vector<Result> results;
  try {
    results = roundTrip(guarded);
  } catch (const Error&) {
    if (isOpen() && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
      try {
        roundTrip({Command{std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint},
                   Command{std::string("RELEASE SAVEPOINT ") + kSavepoint}});
      } catch (const Error&) {
        // The transaction stays aborted; the caller sees the first error.
      }
    }
    throw;
  }
  return std::vector<Result>(results.begin() + 1, results.end() - 1);
}

void Connection::traceRoundTrip(const std::vector<Command>& commands) {
  if (!trace_) return;
  std::string record;
  for (const Command& command : commands) {
    if (!record.empty()) record += "; ";
    record += WithParameters(command);
  }
  trace_->add(record);
}

}  // namespace tu::db::postgres
