// Statements of one shape that go out side by side to a PostgreSQL server,
// carried out as one: their parameters become arrays, one element for each
// statement in order, and unnest() turns them back into one row of values
// for each statement (numbered n from 1). Written once for both ways to the
// server (libpq, ODBC).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tu::db::server {

// How a statement's placeholders are written: "?" (ODBC), counted from the
// left, or "$1", "$2", ... (libpq).
enum class Placeholders { question, numbered };

// The names under which the values of each statement and the rows of a
// query or an insert stand.
inline constexpr const char* kEachRow = "tarifupdate_each";
inline constexpr const char* kRows = "tarifupdate_rows";

// unnest() of the arrays $1 .. $k, one for each parameter of the shape, of
// the SQL `types` the shape gives them ("integer", "numeric"), as the rows
// of kEachRow(p1, ..., pk, n).
std::string UnnestedParameters(const std::vector<std::string>& types);

// `sql` with each of its placeholders reading the column of kEachRow that
// holds its parameter (p1 for the first).
std::string EachOfMany(const std::string& sql, Placeholders placeholders);

// The single-row INSERT INTO t (...) VALUES (...) `sql` whose parameters
// have the SQL `types`, as the insert of one such row for each row of
// UnnestedParameters, in order; the count of the rows is parameter $k+1,
// and a row that a rule or a trigger leaves out divides by zero, so that
// the statement fails. nullopt for any other statement (a second row,
// anything after the row, no column list).
std::optional<std::string> ManyInsert(const std::string& sql, const std::vector<std::string>& types,
                                      Placeholders placeholders);

// The array literal of `values` (nullopt: NULL), each element quoted.
std::string ArrayText(const std::vector<const std::optional<std::string>*>& values);

// `sql` with each "?" placeholder outside quoted runs ('...' and "...", a
// quote doubled inside) replaced by `replace(n)`, n counted from 0; with
// Placeholders::numbered each "$n" (n from 1) by `replace(n - 1)`.
template <typename Replace>
std::string EachPlaceholder(const std::string& sql, Replace replace,
                            Placeholders placeholders = Placeholders::question) {
  std::string out;
  size_t next = 0;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (placeholders == Placeholders::question && c == '?') {
      out += replace(next++);
      continue;
    } else if (placeholders == Placeholders::numbered && c == '$' && i + 1 < sql.size() && sql[i + 1] >= '1' &&
               sql[i + 1] <= '9') {
      size_t n = 0;
      while (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9')
        n = n * 10 + static_cast<size_t>(sql[++i] - '0');
      out += replace(n - 1);
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace tu::db::server
