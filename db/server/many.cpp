#include "db/server/many.h"

#include <string_view>

namespace tu::db::server {

std::string UnnestedParameters(const std::vector<std::string>& types) {
  std::string arrays, names;
  for (size_t k = 0; k < types.size(); ++k) {
    arrays += (k ? ", $" : "$") + std::to_string(k + 1) + "::" + types[k] + "[]";
    names += "p" + std::to_string(k + 1) + ", ";
  }
  return "unnest(" + arrays + ") WITH ORDINALITY AS " + kEachRow + "(" + names + "n)";
}

std::string EachOfMany(const std::string& sql, Placeholders placeholders) {
  return EachPlaceholder(
      sql, [](size_t n) { return std::string(kEachRow) + ".p" + std::to_string(n + 1); }, placeholders);
}

std::optional<std::string> ManyInsert(const std::string& sql, const std::vector<std::string>& types,
                                      Placeholders placeholders) {
  constexpr std::string_view kInsert = "INSERT INTO ", kValues = ") VALUES (";
  if (sql.compare(0, kInsert.size(), kInsert) != 0 || sql.empty() || sql.back() != ')') return std::nullopt;
  // The row's parenthesis after VALUES, outside quoted runs, closes at the
  // end: one row and nothing after it.
  size_t values = std::string::npos, depth = 0;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      if (depth == 0 && values == std::string::npos && i + 1 >= kValues.size() &&
          sql.compare(i + 1 - kValues.size(), kValues.size(), kValues) == 0)
        values = i;
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return std::nullopt;
      --depth;
      if (depth == 0 && values != std::string::npos && i + 1 != sql.size()) return std::nullopt;
    }
  }
  if (values == std::string::npos || depth != 0 || quote) return std::nullopt;
  const std::string target = sql.substr(0, values + 2 - kValues.size());  // INSERT INTO t (...)
  const std::string row = sql.substr(values + 1, sql.size() - values - 2);
  return "WITH " + std::string(kRows) + " AS (" + target + " SELECT " + EachOfMany(row, placeholders) + " FROM " +
         UnnestedParameters(types) + " ORDER BY " + kEachRow + ".n RETURNING 1) SELECT 1 / CAST(count(*) = $" +
         std::to_string(types.size() + 1) + "::bigint AS integer) FROM " + kRows;
}

std::string ArrayText(const std::vector<const std::optional<std::string>*>& values) {
  std::string text = "{";
  for (const std::optional<std::string>* value : values) {
    if (text.size() > 1) text += ',';
    if (!*value) {
      text += "NULL";
      continue;
    }
    text += '"';
    for (const char c : **value) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text + "}";
}

}  // namespace tu::db::server
