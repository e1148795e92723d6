// How translated Jet statements are written for PostgreSQL.
#pragma once

#include <string>
#include <unordered_set>

#include "db/jet/dialect.h"

namespace tu::db::server {

// The function that writes a text in upper case by the reader's rule
// (UpperCase: one letter to one letter, ß and ligatures kept), created for
// each connection in its temporary schema by the open statements. Text
// compared without regard to case is compared in that upper case, letter
// for letter.
inline constexpr const char* kUpperCase = "pg_temp.jet_upper";
std::string CreateUpperCaseFunction();

// The function that rounds money to ten-thousandths as Jet does (half to
// even), created with the one above.
inline constexpr const char* kCurrency = "pg_temp.jet_currency";
std::string CreateCurrencyFunction();

// Jet's functions become expressions of the server's own (IIf a CASE,
// DateSerial date arithmetic that rolls over, UCASE the function above),
// money is rounded half to even by an expression (the server's round()
// rounds halves away from zero), LIKE becomes a regular expression on the
// upper case of text and pattern, compared text is compared in upper case.
// A new table or column written without brackets is named as the server
// names unquoted ones (ASCII letters in lower case), so that the practice
// program's own statements find it. Placeholders are
// $n, index names "<table>.<name>" (the server's index names belong to the
// schema), rows are identified by their physical address and version (ctid,
// xmin), literals travel as parameters.
class PostgresDialect : public Dialect {
 public:
  // The words the server reads as keywords (pg_get_keywords() without the
  // unreserved ones), in upper case.
  void setKeywords(std::unordered_set<std::string> keywords) { keywords_ = std::move(keywords); }
  // The statement that lists them.
  static std::string KeywordQuery();

  std::string functionName(std::string_view upperName) const override;
  std::optional<std::string> call(std::string_view upperName, const std::vector<std::string>& args) const override;
  Wrap currency() const override;
  Wrap yesNo() const override;
  std::optional<std::string> like(const std::string& text, const std::string& pattern, bool negated) const override;
  std::string textOperand(const std::string& column) const override;
  Wrap comparedValue() const override;
  std::string condition(const std::string& column, const ColumnInfo& info) const override;
  std::string newName(const std::string& name, bool bracketed) const override;
  std::string orderKey(const std::string& column, const ColumnInfo& info) const override;
  std::string parameter(int n) const override;
  // Statements that differ only in their literals share one prepared
  // statement, planned once.
  bool literalsAsParameters() const override { return true; }
  std::string indexName(const TableInfo& table, const std::string& name) const override;
  bool isKeyword(std::string_view word) const override;
  std::string rowIdentity(const TableInfo& table) const override;

 private:
  std::unordered_set<std::string> keywords_;
};

// The regular expression of a Jet LIKE pattern, anchored at both ends; the
// match is to ignore case.
std::string LikeRegex(std::string_view pattern);

}  // namespace tu::db::server
