#include "db/sqlite/dialect.h"

#include <sqlite3.h>

#include "db/sqlite/functions.h"

namespace tu::db::sqlite {

std::string SqliteDialect::functionName(std::string_view upperName) const {
  if (upperName == "ISNULL") return kFunctionIsNull;
  if (upperName == "DATESERIAL") return kFunctionDateSerial;
  if (upperName == "UCASE") return kFunctionUpperCase;
  return {};
}

Dialect::Wrap SqliteDialect::currency() const { return {std::string(kFunctionCurrency) + "(", ")"}; }

std::string SqliteDialect::textOperand(const std::string& column) const {
  return column + " COLLATE " + kCollationNoCase;
}

// BINARY orders text by its bytes, whatever collation the column declares.
std::string SqliteDialect::orderKey(const std::string& column, const ColumnInfo& info) const {
  return column + (info.kind == ColumnKind::text ? " COLLATE BINARY" : "") + " NULLS FIRST";
}

std::string SqliteDialect::parameter(int n) const { return "?" + std::to_string(n); }

// CAST of a text to REAL reads it with the conversion that SQLite's parser
// applies to a literal: the value is the literal's to the last bit.
std::string SqliteDialect::literalParameter(int n, bool decimal) const {
  return decimal ? "CAST(" + parameter(n) + " AS REAL)" : parameter(n);
}

// Index names share one namespace per SQLite database, so the table's name keeps equal names
// apart, as in Tarife.Nr and Kassen.Nr.
std::string SqliteDialect::indexName(const TableInfo& table, const std::string& name) const {
  return table.name + "." + name;
}

bool SqliteDialect::isKeyword(std::string_view word) const {
  return sqlite3_keyword_check(word.data(), static_cast<int>(word.size())) != 0;
}

std::string SqliteDialect::rowIdentity(const TableInfo&) const { return "rowid"; }

}  // namespace tu::db::sqlite
