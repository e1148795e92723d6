// The statements of a transaction on a PostgreSQL server that waited for
// the next round trip, sent through psqlODBC in one text: the driver sends
// a text without parameters as it stands, and the server runs its
// statements in order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/odbc/connection.h"

namespace tu::db::odbc {

// Each statement with parameters goes out through a statement that the
// batch prepares on the server once per text (PREPARE, then EXECUTE with
// the values written in as literals), so that the server plans it once;
// the others go out as they stand. The text runs under a savepoint of its
// own: where any statement of it fails, the savepoint takes the whole text
// back and the statements go out again one by one (Connection::runEach), so
// that the failing one fails as it would alone, at its place.
class ServerBatch : public Together {
 public:
  std::vector<Rows> send(Connection& connection, const std::vector<Statement>& statements,
                         server::Outcome& outcome) override;
  void forgetPrepared() override { prepared_.clear(); }

 private:
  // The statements in one text under the batch's savepoint.
  std::vector<Rows> together(Connection& connection, const std::vector<Statement>& statements,
                             server::Outcome& outcome);

  // A statement prepared on the server: its name, and the columns of its
  // result once they have been described.
  struct Prepared {
    std::string name;
    std::optional<std::vector<Rows::Column>> columns;
  };
  std::unordered_map<std::string, Prepared> prepared_;  // by statement text
  int named_ = 0;                                       // names given so far
};

// `sql` with each "?" placeholder outside quoted runs ('...' and "...", a
// quote doubled inside) replaced by `replace(n)`, n counted from 0.
std::string EachPlaceholder(const std::string& sql, const std::function<std::string(size_t n)>& replace);

// `text` as a literal that the server reads as that text whatever its
// settings, and that the driver passes on untouched: printable ASCII other
// than a quote or a backslash stands between quotes, anything else goes as
// its UTF-8 bytes in hexadecimal; nullopt is NULL.
std::string ServerLiteral(const std::optional<std::string>& text);

}  // namespace tu::db::odbc
