// The statements of a transaction on a PostgreSQL server that waited for
// the next round trip, sent through psqlODBC in one text: the driver sends
// a text without parameters as it stands, and the server runs its
// statements in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/odbc/connection.h"
#include "db/server/many.h"

namespace tu::db::odbc {

// Each statement with parameters goes out through a statement that the
// batch prepares on the server once per text (PREPARE, then EXECUTE with
// the values written in as literals), so that the server plans it once;
// the others go out as they stand. A query whose columns are known from an
// earlier run and are all of types whose text the driver passes on as the
// server writes it (PlainColumns) comes back with each row as one text,
// the row's record: the driver converts a field at a time at a cost of its
// own, and a history read has ten of them. The text runs under a savepoint
// of its own: where any statement of it fails, the savepoint takes the
// whole text back and the statements go out again one by one
// (Connection::runEach), so that the failing one fails as it would alone,
// at its place.
class ServerBatch : public Together {
 public:
  std::vector<Rows> send(Connection& connection, const std::vector<Statement>& statements,
                         server::Outcome& outcome) override;
  void forgetPrepared() override { prepared_.clear(); }

 private:
  // The statements in one text under the batch's savepoint.
  std::vector<Rows> together(Connection& connection, const std::vector<Statement>& statements,
                             server::Outcome& outcome);

  // A statement prepared on the server: its name, the columns of its
  // result once they have been described, and for a query the names of the
  // statements that give its rows as records, for one (RecordsQuery) and
  // for many (ManyRecordsQuery), once prepared; a single-row insert with
  // numbers for parameters has the text of its many (ManyInsert), and the
  // name of that statement once prepared.
  struct Prepared {
    std::string name;
    std::optional<std::vector<Rows::Column>> columns = std::nullopt;
    std::optional<std::string> records = std::nullopt, many = std::nullopt;
    std::optional<std::string> manyInsert = std::nullopt;
  };
  std::unordered_map<std::string, Prepared> prepared_;  // by statement text
  int named_ = 0;                                       // names given so far
};

using server::EachPlaceholder;

// `text` as a literal that the server reads as that text whatever its
// settings, and that the driver passes on untouched: printable ASCII other
// than a quote or a backslash stands between quotes, anything else goes as
// its UTF-8 bytes in hexadecimal; nullopt is NULL.
std::string ServerLiteral(const std::optional<std::string>& text);

// The query `sql` ("$n" placeholders) with each of its rows as one text,
// the server's record of the row, such as (1,,"a b").
std::string RecordsQuery(const std::string& sql);

// The queries of the shape of `query` ("?" placeholders, each parameter a
// number cast to its type) as one: each parameter an array of their values
// in order, and each row the number of its query (from 1) and its record.
// A query's rows come in its own order: the server carries it out for each
// set of values in turn.
std::string ManyRecordsQuery(const Statement& query);

// The single-row INSERT ... VALUES (...) `statement` ("?" placeholders, each
// parameter a number cast to its type) as the insert of many such rows
// (server::ManyInsert); nullopt for any other statement.
std::optional<std::string> ManyInsert(const Statement& statement);

// True when the driver passes on each of `columns` as the server writes
// it, which a record holds: numbers, text, dates (psqlODBC writes a date as
// the server does under the DateStyle ISO it sets) and the types it does
// not know. Not a boolean, which psqlODBC turns into "1" and "0".
bool PlainColumns(const std::vector<Rows::Column>& columns);

// The fields of a record as the server writes one, such as (1,,"a ""b""")
// for 1, NULL and a "b": an empty field is NULL, a quoted one holds its
// text with each quote and backslash doubled. nullopt for a text that is
// not such a record.
std::optional<std::vector<std::optional<std::string>>> RecordFields(std::string_view record);

}  // namespace tu::db::odbc
