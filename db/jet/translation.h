// The translator of one Jet statement into an engine's SQL: one pass over
// its tokens that resolves names and hands each Jet construct to the
// dialect. Its parts live in translator.cpp (the statement, names and
// literals), expressions.cpp (calls, LIKE, compared values) and
// schema_statements.cpp (SELECT ... INTO, CREATE and DROP INDEX); the rest
// of the program calls TranslateJet and TranslateJetQuery (translator.h).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/jet/dialect.h"
#include "db/jet/schema.h"
#include "db/jet/token_text.h"
#include "db/jet/translator.h"

namespace tu::db {

class Translator {
 public:
  // `shaped`: the literals that may become parameters are written as
  // placeholders and kept in literals().
  Translator(std::string_view sql, const Schema& schema, const Dialect& dialect, bool shaped);

  JetStatement statement();

  std::vector<JetLiteral>& literals() { return literals_; }
  int ownParameters() const { return ownParameters_; }

  JetQuery query();

 private:
  static constexpr size_t npos = TokenText::npos;
  static bool IsComparison(const Token& token);

  bool inRange(size_t i) const { return t_.inRange(i); }
  bool isSymbol(size_t i, std::string_view s) const { return t_.isSymbol(i, s); }
  bool isKeyword(size_t i, std::string_view upper) const { return t_.isKeyword(i, upper); }
  bool isAnyKeyword(size_t i, std::initializer_list<std::string_view> words) const;
  bool isName(size_t i) const { return t_.isName(i); }

  // One order of a result set's rows on every engine: the order the query
  // names, then the primary key, as Jet reads a table with one; rows of a
  // table without a primary key by all their columns in declared order. No
  // engine's storage order enters: it differs between engines and, on a
  // server, with every update.
  std::string rowOrder(const TableInfo& table) const;

  std::string render(size_t from, size_t to) const { return t_.render(from, to); }

  // A plain name that the engine reads as a keyword; such names are left alone.
  bool isEngineKeyword(size_t i) const;
  // A name directly followed by "(": a function call.
  bool isCall(size_t i) const;

  void classify();

  // Jet's UPDATE a INNER JOIN b ON c SET ... [WHERE w], as the engines
  // write it: UPDATE a SET ... FROM b WHERE (c) [AND (w)].
  JetStatement updateJoin();
  // INNER JOIN in the dialect's words (Dialect::innerJoin).
  void rewriteJoins();

  // Marks the tokens that name a table: after FROM, JOIN, UPDATE, INTO,
  // TABLE, in a FROM list after a comma, and after ON of CREATE/DROP INDEX.
  void markTablePositions();

  // Marks the columns that UPDATE ... SET assigns to.
  void markAssignments();

  const ColumnInfo* findColumn(std::string_view name) const;

  std::string asWritten(size_t i) const;

  // A text column that an operator compares (=, <>, <, >, IN, BETWEEN; not
  // the column an UPDATE assigns to): Jet compares text without regard to
  // case. LIKE takes care of case itself.
  bool comparesText(size_t first, size_t last) const;

  // A yes/no column standing on its own as a condition.
  bool standsAsCondition(size_t first, size_t last, bool inGroup) const;

  // The text of a resolved column reference spanning tokens [first, last].
  std::string columnText(size_t first, size_t last, const std::string& quoted, const ColumnInfo* column);

  // The literals that may become parameters: in a statement that reads or
  // changes rows, every number and string up to the first ORDER BY or GROUP
  // BY (where a number names a column), except a LIKE pattern (the dialect
  // rewrites it as a whole) and a literal that runs into the next token.
  void markLiterals(bool shaped);

  // The mark of literal `i`, which is kept for the engine.
  std::string placeholder(size_t i);

  // Sets the engine's text of every token: names resolved to their exact
  // spelling, strings in single quotes, placeholders numbered.
  void resolveNames();

  // Jet's function calls and LIKE, innermost first, so that each sees its
  // operands translated.
  void rewriteCallsAndLikes();

  void rewriteCall(size_t name);

  // The first token of the operand that ends at `last`: a single token, a
  // parenthesised group or a call.
  size_t operandStart(size_t last);
  size_t operandEnd(size_t first) const;

  // The value a compared text column meets (a string, a placeholder, a call
  // or a group in parentheses, not another text column): an engine that
  // compares text by writing both sides in upper case writes it so too.
  void wrapComparedValues();

  void rewriteLike(size_t like);

  // SELECT * INTO target FROM source ...: a new table with the source's
  // column names and declared types (CREATE TABLE ... AS would lose the
  // types), then its rows.
  JetStatement selectInto(size_t into);

  // The stored name of the index that `table` knows as `name`, written
  // either way; empty when none.
  std::string findIndex(const TableInfo& table, const std::string& name) const;

  JetStatement createIndex();

  JetStatement dropIndex();

  const Schema& schema_;
  const Dialect& dialect_;
  TokenText t_;
  std::vector<bool> rewritten_;      // call already handed to the dialect
  std::vector<bool> tablePosition_;  // names a table
  std::vector<bool> assigned_;       // the column an UPDATE assigns to
  std::vector<bool> comparedColumn_;  // the first token of a text column that a comparison takes
  std::vector<bool> literal_;         // a literal that becomes a parameter
  std::vector<JetLiteral> literals_;
  int ownParameters_ = 0;             // "?" placeholders of the statement
  std::vector<const TableInfo*> named_;
  size_t createIndexAt_ = npos;  // token of INDEX in CREATE [UNIQUE] INDEX n ON t
  bool dropIndexOn_ = false;     // DROP INDEX n ON t
  bool definesTable_ = false;
  bool ddl_ = false;
};

}  // namespace tu::db
