// The server's errors as numbers of the error table, and the secrets that
// no description may carry.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace tu::db::postgres {

// The number of the error table for a server error's SQLSTATE: a lock not
// available is busy, as on SQLite; disk full, out of memory, I/O errors and
// a lost connection are the numbers that end a file's transaction; anything
// else is a failing statement.
int NumberOfSqlState(std::string_view sqlState);

// The kind of a server error with `sqlState` and the server's `message`:
// a missing table (42P01) or column (42703), named as the message quotes it
// first; a lock held by another (55P03); the session's end; a refused login
// (class 28).
Error WithKindOfSqlState(const Error& error, std::string_view sqlState, const std::string& message);

// The passwords of one connection: every text that leaves the engine is
// cleaned of them first.
class Secrets {
 public:
  void add(std::string secret);
  // `text` with every secret replaced by "***".
  std::string redact(std::string text) const;
  bool empty() const { return secrets_.empty(); }

 private:
  std::vector<std::string> secrets_;
};

// The passwords that the connection string `conninfo` spells out, as libpq
// reads them and as they are written, so that no message repeats them.
Secrets SecretsOf(const std::string& conninfo);

// The error of a failed command's `result` on `conn`, the server's message
// as description. A lost connection is an I/O error whatever the server
// said last.
Error ServerError(const PGconn* conn, const PGresult* result, const Secrets& secrets);

// libpq's message for `conn`, one line, cleaned of the secrets.
std::string ConnectionMessage(const PGconn* conn, const Secrets& secrets);

}  // namespace tu::db::postgres
