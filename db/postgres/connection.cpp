#include "db/postgres/connection.h"

#include <algorithm>
#include <cstdlib>

#include "db/database.h"
#include "db/engine_errors.h"
#include "db/postgres/values.h"
#include "db/server/lock.h"
#include "db/server/many.h"

namespace tu::db::postgres {

namespace {

// The server's notices (an identifier shortened, a table that did not
// exist) are no concern of the user's.
void IgnoreNotice(void*, const char*) {}

}  // namespace

server::TextRows TextRowsOf(const Result& result) {
  server::TextRows rows;
  rows.values.resize(static_cast<size_t>(result.rows()));
  for (int row = 0; row < result.rows(); ++row) {
    for (int column = 0; column < result.columns(); ++column) {
      const char* text = result.text(row, column);
      rows.values[static_cast<size_t>(row)].push_back(text ? std::optional<std::string>(text) : std::nullopt);
    }
  }
  return rows;
}

server::RunSql Connection::runSql() {
  return [this](const std::vector<std::string>& statements) {
    std::vector<Command> commands;
    for (const std::string& statement : statements) commands.push_back(Command{statement});
    std::vector<server::TextRows> rows;
    for (const Result& result : roundTrip(commands)) rows.push_back(TextRowsOf(result));
    return rows;
  };
}

int64_t Result::changed() const {
  if (counted_ >= 0) return counted_;
  const char* count = PQcmdTuples(result_.get());
  return count && *count ? std::strtoll(count, nullptr, 10) : 0;
}

std::string WithParameters(const Command& command) {
  const std::string& sql = command.sql;
  if (command.params.empty()) return sql;
  return WithLiterals(sql, [&](size_t i) {
    size_t end = i + 1;
    while (sql[i] == '$' && end < sql.size() && sql[end] >= '0' && sql[end] <= '9') ++end;
    const size_t n = end > i + 1 ? std::strtoul(sql.c_str() + i + 1, nullptr, 10) : 0;
    if (n < 1 || n > command.params.size()) return Placeholder{};
    return Placeholder{end - i, &command.params[n - 1]};
  });
}

Connection::Connection(const std::string& conninfo, Secrets secrets) : secrets_(std::move(secrets)) {
  // The connection string is expanded in place of dbname; the application
  // name (by which other tarifupdates know this session, db/server/lock.h)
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
  waiting_.clear();
  trace_.reset();
}

void Connection::requireOpen() const {
  if (!conn_) throw ClosedDatabaseError();
}

bool Connection::inTransaction() const {
  if (!conn_) return false;
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

namespace {

// The name by which a statement is prepared: its text and parameter types.
std::string PreparedKey(const Command& command) {
  std::string key = command.sql;
  for (Oid type : command.types) key += "\x1F" + std::to_string(type);
  return key;
}

// The most commands that wait for the next round trip; more go out at once.
constexpr size_t kMostWaiting = 256;

}  // namespace

void Connection::sendOne(const Command& command, std::vector<std::string>& prepares) {
  std::vector<const char*> values;
  values.reserve(command.params.size());
  for (const auto& value : command.params) values.push_back(value ? value->c_str() : nullptr);
  const int count = static_cast<int>(values.size());
  std::vector<Oid> types(command.params.size(), 0);
  std::copy_n(command.types.begin(), std::min(command.types.size(), types.size()), types.begin());
  int sent;
  if (command.keep && count > 0) {
    const std::string key = PreparedKey(command);
    auto [it, added] = prepared_.try_emplace(key);
    if (added) {
      // Kept only once the server has accepted it (see pipelined).
      it->second = "tu" + std::to_string(++statements_);
      prepares.push_back(key);
      if (!PQsendPrepare(conn_, it->second.c_str(), command.sql.c_str(), count, types.data()))
        throw ServerError(conn_, nullptr, secrets_);
    }
    sent = PQsendQueryPrepared(conn_, it->second.c_str(), count, values.data(), nullptr, nullptr, 0);
  } else {
    sent = PQsendQueryParams(conn_, command.sql.c_str(), count, types.data(), values.data(), nullptr, nullptr, 0);
  }
  prepares.emplace_back();
  if (!sent) throw ServerError(conn_, nullptr, secrets_);
}

std::vector<Result> Connection::roundTrip(const std::vector<Command>& commands) {
  return exchange(Unit{commands, false, {}});
}

std::vector<Result> Connection::send(const std::vector<Command>& given, Outcome& outcome) {
  requireOpen();
  const std::vector<Command>* commands = &given;
  std::vector<Command> all;
  size_t skipped = 0;  // the DEALLOCATE before the commands
  if (preparedStale_) {
    all.push_back(Command{"DEALLOCATE ALL"});
    all.insert(all.end(), given.begin(), given.end());
    commands = &all;
    skipped = 1;
    preparedStale_ = false;
    prepared_.clear();
  }
  traceRoundTrip(*commands);

  const bool bound =
      std::any_of(commands->begin(), commands->end(), [](const Command& c) { return !c.params.empty(); });
  std::vector<Result> results = bound ? sendTogether(*commands, outcome) : simple(*commands, outcome);
  if (PQstatus(conn_) != CONNECTION_OK || outcome.lost) {
    // The server has ended the session; its transaction is gone with it.
    const Error lost = (outcome.failure && outcome.lost ? *outcome.failure : ServerError(conn_, nullptr, secrets_))
                           .withKind(ErrorKind::kConnectionLost);
    close();
    throw lost;
  }
  if (skipped) {
    if (outcome.failure && outcome.failedAt < skipped) throw *outcome.failure;
    if (outcome.failure) outcome.failedAt -= skipped;
    results.erase(results.begin(), results.begin() + std::min(skipped, results.size()));
  }
  return results;
}

std::vector<Result> Connection::exchange(Unit current) {
  return waiting_.exchange(std::move(current), [this](const std::vector<Command>& commands, Outcome& outcome) {
    return send(commands, outcome);
  });
}

void Connection::runLater(std::vector<Command> commands, bool guarded, Later later) {
  requireOpen();
  if (!inTransaction()) {
    Unit unit{std::move(commands), false, {}};
    std::vector<Result> results;
    try {
      results = exchange(std::move(unit));
    } catch (const Error& error) {
      const Error failure = later.describe ? later.describe(error) : error;
      if (!later.failed) throw failure;
      later.failed(failure);
      return;
    }
    later.done(results);
    return;
  }
  waiting_.add(Unit{std::move(commands), guarded, std::move(later)});
  if (waiting_.size() >= kMostWaiting) flush();
}

void Connection::flush() {
  if (!waiting_.empty()) exchange(Unit{});
}

void Connection::take(PGresult* result, size_t index, Outcome& outcome) const {
  if (PQresultStatus(result) != PGRES_FATAL_ERROR) return;
  if (!outcome.failure) {
    outcome.failure = ServerError(conn_, result, secrets_);
    outcome.failedAt = index;
  }
  // An error that libpq made itself (no SQLSTATE) is a connection lost.
  outcome.lost = outcome.lost || !PQresultErrorField(result, PG_DIAG_SQLSTATE);
}

std::vector<Result> Connection::simple(const std::vector<Command>& commands, Outcome& outcome) {
  // One query string: the server runs the statements in order, stops at the
  // first that fails, and outside a transaction block takes them as one.
  std::string text;
  for (const Command& command : commands) text += (text.empty() ? "" : "; ") + command.sql;
  if (text.empty()) return {};
  if (!PQsendQuery(conn_, text.c_str())) throw ServerError(conn_, nullptr, secrets_);
  std::vector<Result> results;
  while (PGresult* result = PQgetResult(conn_)) {
    take(result, results.size(), outcome);
    results.emplace_back(result);
  }
  return results;
}

std::vector<Result> Connection::pipelined(const std::vector<Command>& commands, Outcome& outcome) {
  if (PQenterPipelineMode(conn_) != 1) throw ServerError(conn_, nullptr, secrets_);
  // One entry per message sent: the key of a statement being prepared, or
  // empty for a command carried out.
  std::vector<std::string> sent;
  for (const Command& command : commands) sendOne(command, sent);
  if (PQpipelineSync(conn_) != 1) throw ServerError(conn_, nullptr, secrets_);

  // Each message's result, followed by a null; then the sync.
  std::vector<Result> results;
  for (const std::string& preparing : sent) {
    Result first;
    bool have = false, accepted = false;
    while (PQstatus(conn_) == CONNECTION_OK) {
      PGresult* result = PQgetResult(conn_);
      if (!result) break;
      take(result, results.size(), outcome);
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

namespace {

constexpr const char* kManySavepoint = "tarifupdate_many";

// The SQL type of a parameter of type `oid` in an insert that goes with
// others of its shape as one; nullopt for a type that keeps it alone.
std::optional<std::string> ManyType(Oid oid) {
  switch (oid) {
    case kInteger:
      return "integer";
    case kBigint:
      return "bigint";
    case kNumeric:
      return "numeric";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<Result> Connection::sendTogether(const std::vector<Command>& commands, Outcome& outcome) {
  // A savepoint needs the transaction block.
  if (!inTransaction()) return pipelined(commands, outcome);
  // Each part: one command, or the commands first .. first + count - 1 as
  // the one at `at` of what is sent.
  struct Part {
    size_t first, count, at;
    bool many;
  };
  std::vector<Part> parts;
  std::vector<Command> sending;
  for (size_t i = 0; i < commands.size();) {
    const Command& command = commands[i];
    size_t count = 1;
    const std::optional<std::string>* many = nullptr;
    if (command.keep && !command.params.empty() && command.types.size() == command.params.size() &&
        i + 1 < commands.size() && commands[i + 1].sql == command.sql) {
      auto [known, added] = manyInserts_.try_emplace(PreparedKey(command));
      if (added) {
        std::vector<std::string> types;
        for (const Oid type : command.types) {
          if (const std::optional<std::string> many = ManyType(type)) types.push_back(*many);
        }
        if (types.size() == command.types.size())
          known->second = server::ManyInsert(command.sql, types, server::Placeholders::numbered);
      }
      if (known->second) {
        while (i + count < commands.size() && commands[i + count].sql == command.sql &&
               commands[i + count].types == command.types && commands[i + count].keep)
          ++count;
        if (count > 1) many = &known->second;
      }
    }
    if (!many) {
      parts.push_back({i, 1, sending.size(), false});
      sending.push_back(command);
      ++i;
      continue;
    }
    sending.push_back(Command{std::string("SAVEPOINT ") + kManySavepoint});
    parts.push_back({i, count, sending.size(), true});
    Command together{**many};
    together.keep = true;
    for (size_t p = 0; p < command.params.size(); ++p) {
      std::vector<const std::optional<std::string>*> column;
      for (size_t q = i; q < i + count; ++q) column.push_back(&commands[q].params[p]);
      together.params.push_back(server::ArrayText(column));
    }
    together.params.push_back(std::to_string(count));
    sending.push_back(std::move(together));
    sending.push_back(Command{std::string("RELEASE SAVEPOINT ") + kManySavepoint});
    i += count;
  }
  if (std::none_of(parts.begin(), parts.end(), [](const Part& part) { return part.many; }))
    return pipelined(commands, outcome);

  Outcome met;
  std::vector<Result> sent = pipelined(sending, met);
  std::vector<Result> results;
  for (const Part& part : parts) {
    const size_t last = part.many ? part.at + 1 : part.at;
    if (!met.failure || met.failedAt > last) {
      if (!part.many) results.push_back(sent.at(part.at));
      for (size_t q = 0; part.many && q < part.count; ++q) results.push_back(Result::Counted(1));
      continue;
    }
    outcome.lost = met.lost;
    if (part.many && met.failedAt == part.at && !met.lost) {
      // Taken back; the commands from the first of them go one by one.
      Outcome undone;
      simple(
          {Command{std::string("ROLLBACK TO SAVEPOINT ") + kManySavepoint + "; RELEASE SAVEPOINT " + kManySavepoint}},
          undone);
      if (!undone.failure) {
        const std::vector<Command> rest(commands.begin() + static_cast<std::ptrdiff_t>(part.first), commands.end());
        traceRoundTrip(rest);
        std::vector<Result> more = pipelined(rest, outcome);
        if (outcome.failure) outcome.failedAt += part.first;
        results.insert(results.end(), more.begin(), more.end());
        return results;
      }
    }
    outcome.failure = met.failure;
    outcome.failedAt = part.first;
    break;
  }
  results.resize(commands.size());
  return results;
}

std::vector<Result> Connection::run(const std::vector<Command>& commands, bool guarded) {
  if (!inTransaction()) return roundTrip(commands);
  return exchange(Unit{commands, guarded, {}});
}

void Connection::traceRoundTrip(const std::vector<Command>& commands) {
  if (!trace_) return;
  std::string record;
  for (const Command& command : commands) {
    if (!record.empty()) record += "; ";
    record += command.shown.empty() ? WithParameters(command) : WithParameters(Command{command.shown, command.params});
  }
  trace_->add(record);
}

}  // namespace tu::db::postgres
