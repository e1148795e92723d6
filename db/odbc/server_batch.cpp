#include "db/odbc/server_batch.h"

#include <algorithm>
#include <utility>

#include "db/engine_errors.h"
#include "db/server/session.h"

namespace tu::db::odbc {

namespace {

constexpr const char* kSavepoint = "tarifupdate_batch";

// `sql` with its "?" placeholders numbered $1, $2, ..., as PREPARE takes
// them.
std::string Numbered(const std::string& sql) {
  return EachPlaceholder(sql, [](size_t n) { return "$" + std::to_string(n + 1); });
}

}  // namespace

std::string EachPlaceholder(const std::string& sql, const std::function<std::string(size_t n)>& replace) {
  std::string out;
  size_t next = 0;
  char quote = 0;
  for (const char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      out += replace(next++);
      continue;
    }
    out += c;
  }
  return out;
}

std::string ServerLiteral(const std::optional<std::string>& text) {
  if (!text) return "NULL";
  const bool plain = std::all_of(text->begin(), text->end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '\'' && c != '\\';
  });
  if (plain) return "'" + *text + "'";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(text->size() * 2);
  for (const char c : *text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return "convert_from(decode('" + hex + "', 'hex'), 'UTF8')";
}

std::vector<Rows> ServerBatch::send(Connection& connection, const std::vector<Statement>& statements,
                                    server::Outcome& outcome) {
  // After a failure under the session's savepoint the transaction takes
  // nothing but the rollback to it: that goes first, by itself.
  const std::vector<std::string> undo = server::UndoSavepoint();
  size_t lead = 0;
  while (lead < statements.size() && lead < undo.size() && statements[lead].params.empty() &&
         statements[lead].sql == undo[lead])
    ++lead;
  if (lead == 0) return together(connection, statements, outcome);
  std::vector<Rows> rows = connection.runEach({statements.begin(), statements.begin() + lead}, outcome);
  if (outcome.failure || lead == statements.size()) return rows;
  const std::vector<Statement> rest(statements.begin() + lead, statements.end());
  std::vector<Rows> more = rest.size() > 1 ? together(connection, rest, outcome) : connection.runEach(rest, outcome);
  if (outcome.failure) outcome.failedAt += lead;
  rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return rows;
}

std::vector<Rows> ServerBatch::together(Connection& connection, const std::vector<Statement>& statements,
                                        server::Outcome& outcome) {
  // The text, and where each statement's result stands among its results:
  // a statement prepared here has the PREPARE's result before its own.
  Statement batch{std::string("SAVEPOINT ") + kSavepoint};
  std::vector<size_t> at;
  // The prepared statement of each statement that has one.
  std::vector<Prepared*> through(statements.size(), nullptr);
  std::vector<std::pair<std::string, std::string>> preparing;  // accepted with the text
  size_t results = 1;
  batch.described.push_back(nullptr);
  for (size_t s = 0; s < statements.size(); ++s) {
    const Statement& statement = statements[s];
    if (connection.tracing()) {
      batch.written += (batch.written.empty() ? "" : "; ") +
                       (statement.written.empty() ? WithParameters(statement) : statement.written);
    }
    if (statement.params.empty()) {
      batch.sql += "; " + statement.sql;
    } else {
      std::string name;
      if (auto known = prepared_.find(statement.sql); known != prepared_.end()) {
        name = known->second.name;
        through[s] = &known->second;
      } else if (auto given = std::find_if(preparing.begin(), preparing.end(),
                                           [&](const auto& p) { return p.first == statement.sql; });
                 given != preparing.end()) {
        name = given->second;
      } else {
        name = "tarifupdate_" + std::to_string(++named_);
        preparing.emplace_back(statement.sql, name);
        batch.sql += "; PREPARE " + name + " AS " + Numbered(statement.sql);
        batch.described.push_back(nullptr);
        ++results;
      }
      batch.sql += "; EXECUTE " + name + " (";
      for (size_t i = 0; i < statement.params.size(); ++i)
        batch.sql += (i ? ", " : "") + ServerLiteral(statement.params[i].text);
      batch.sql += ")";
    }
    batch.described.push_back(through[s] && through[s]->columns ? &*through[s]->columns : nullptr);
    at.push_back(results++);
  }
  batch.sql += std::string("; RELEASE SAVEPOINT ") + kSavepoint;
  ++results;

  std::vector<Rows> rows;
  try {
    rows = connection.run(batch);
  } catch (const Error& error) {
    if (!connection.isOpen()) throw;
    // Taken back whole; a PREPARE that the server carried out before the
    // failure stays, under a name that is not given again.
    try {
      connection.run(Statement{std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint + "; RELEASE SAVEPOINT " +
                               kSavepoint});
    } catch (const Error&) {
      // The transaction stays aborted; the caller sees the first error.
      throw error;
    }
    return connection.runEach(statements, outcome);
  }
  if (rows.size() != results)
    throw EngineError(kDatabaseFailed, "Der Treiber hat nicht für jede Anweisung ein Ergebnis geliefert")
        .withContext(WithParameters(statements.front()));
  for (auto& [sql, name] : preparing) prepared_.emplace(std::move(sql), Prepared{std::move(name), std::nullopt});
  std::vector<Rows> own;
  own.reserve(at.size());
  for (size_t s = 0; s < at.size(); ++s) {
    if (through[s] && !through[s]->columns) through[s]->columns = rows[at[s]].columns;
    own.push_back(std::move(rows[at[s]]));
  }
  return own;
}

}  // namespace tu::db::odbc
