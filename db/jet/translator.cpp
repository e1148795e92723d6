#include "db/jet/translator.h"

#include <algorithm>
#include <utility>

#include "db/jet/money_columns.h"
#include "db/jet/token_text.h"
#include "platform/text.h"

namespace tu::db {

namespace {

constexpr size_t npos = TokenText::npos;

// What stands for a literal while its statement is translated, until the
// statement is written: the literal's index between these two bytes. A
// statement that holds either byte itself is not shaped.
constexpr char kMarkBegin = '\x01';
constexpr char kMarkEnd = '\x02';

// The literals that may become parameters: in a statement that reads or
// changes rows, every number and string up to the first ORDER BY or GROUP
// BY (where a number names a column), except a LIKE pattern (the dialect
// rewrites it as a whole) and a literal that runs into the next token.
// Decided by the tokens alone, without the schema, so that the shape of a
// statement is known before it is translated.
bool IsWord(const std::vector<Token>& t, size_t i, std::string_view upper) {
  if (i >= t.size() || t[i].kind != TokenKind::name || t[i].text.size() != upper.size()) return false;
  for (size_t k = 0; k < upper.size(); ++k) {
    const char c = t[i].text[k];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[k]) return false;
  }
  return true;
}

bool IsSymbolToken(const std::vector<Token>& t, size_t i, std::string_view symbol) {
  return i < t.size() && t[i].kind == TokenKind::symbol && t[i].text == symbol;
}

// SELECT ... INTO: an INTO at parenthesis depth 0 after the first token.
bool SelectsInto(const std::vector<Token>& t) {
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsSymbolToken(t, i, "(")) ++depth;
    if (IsSymbolToken(t, i, ")")) --depth;
    if (i >= 1 && depth == 0 && IsWord(t, i, "INTO")) return true;
  }
  return false;
}

std::vector<bool> LiteralTokens(const std::vector<Token>& t) {
  std::vector<bool> literal(t.size(), false);
  const bool ddl = IsWord(t, 0, "CREATE") || IsWord(t, 0, "DROP") || IsWord(t, 0, "ALTER");
  const bool rows = (IsWord(t, 0, "SELECT") && !SelectsInto(t)) || IsWord(t, 0, "INSERT") ||
                    IsWord(t, 0, "UPDATE") || IsWord(t, 0, "DELETE");
  if (!rows || ddl) return literal;
  for (size_t i = 0; i < t.size(); ++i) {
    const Token& token = t[i];
    if (IsWord(t, i, "ORDER") || IsWord(t, i, "GROUP")) break;
    if (token.kind != TokenKind::number && token.kind != TokenKind::string) continue;
    if (i > 0 && IsWord(t, i - 1, "LIKE")) continue;
    if (i + 1 < t.size() && t[i + 1].begin == token.end && t[i + 1].kind != TokenKind::symbol) continue;
    literal[i] = true;
  }
  return literal;
}

JetLiteral LiteralOf(const Token& token) {
  JetLiteral::Kind kind = JetLiteral::Kind::text;
  if (token.kind == TokenKind::number) {
    kind = token.text.find_first_not_of("0123456789") == std::string::npos ? JetLiteral::Kind::integer
                                                                            : JetLiteral::Kind::decimal;
  }
  return JetLiteral{kind, token.text};
}

bool IsComparison(const Token& token) {
  if (token.kind != TokenKind::symbol) return false;
  const std::string& s = token.text;
  return s == "=" || s == "<>" || s == "<" || s == ">" || s == "<=" || s == ">=" || s == "!=" || s == "==";
}

class Translator {
 public:
  // `shaped`: the literals that may become parameters are written as
  // placeholders and kept in literals().
  Translator(std::string_view sql, const Schema& schema, const Dialect& dialect, bool shaped)
      : schema_(schema), dialect_(dialect), t_(sql) {
    classify();
    markTablePositions();
    markAssignments();
    markLiterals(shaped);
    resolveNames();
    rewriteCallsAndLikes();
    wrapComparedValues();
  }

  JetStatement statement() {
    JetStatement result;
    if (isKeyword(0, "SELECT")) {
      if (size_t into = t_.findAtTopLevel("INTO", 1); into != npos) return selectInto(into);
    } else if (createIndexAt_ != npos) {
      return createIndex();
    } else if (dropIndexOn_) {
      return dropIndex();
    } else if (isKeyword(0, "UPDATE") || isKeyword(0, "INSERT")) {
      WrapMoneyAssignments(t_, schema_, dialect_);
    } else if (isKeyword(0, "DELETE") && isSymbol(1, "*")) {
      t_.text(1).clear();  // Jet's "DELETE * FROM t" is "DELETE FROM t"
    }
    result.changesSchema = ddl_;
    result.statements.push_back(render(0, t_.size()));
    return result;
  }

  std::vector<JetLiteral>& literals() { return literals_; }
  int ownParameters() const { return ownParameters_; }

  JetQuery query() {
    if (!(isKeyword(0, "SELECT") && isSymbol(1, "*") && isKeyword(2, "FROM") && isName(3) &&
          (t_.size() == 4 || isKeyword(4, "WHERE") || isKeyword(4, "ORDER")))) {
      throw StatementError(
          "Ein Datensatz kann nur über \"SELECT * FROM <Tabelle> [WHERE ...] [ORDER BY ...]\" geöffnet werden");
    }
    const TableInfo* table = schema_.findTable(t_[3].text);
    if (!table) throw MissingTableError(t_[3].text);
    // Jet also takes "SELECT*FROM": the row identity must not run into SELECT.
    const std::string columns = dialect_.rowIdentity(*table) + ", *";
    t_.text(1) = t_[1].begin == t_[0].end ? " " + columns : columns;
    return JetQuery{render(0, t_.size()) + rowOrder(*table), table, std::nullopt};
  }

 private:
  bool inRange(size_t i) const { return t_.inRange(i); }
  bool isSymbol(size_t i, std::string_view s) const { return t_.isSymbol(i, s); }
  bool isKeyword(size_t i, std::string_view upper) const { return t_.isKeyword(i, upper); }
  bool isAnyKeyword(size_t i, std::initializer_list<std::string_view> words) const {
    return t_.isAnyKeyword(i, words);
  }
  bool isName(size_t i) const { return t_.isName(i); }

  // One order of a result set's rows on every engine: the order the query
  // names, then the primary key, as Jet reads a table with one; rows of a
  // table without a primary key by all their columns in declared order. No
  // engine's storage order enters: it differs between engines and, on a
  // server, with every update.
  std::string rowOrder(const TableInfo& table) const {
    std::vector<std::string> keys;
    if (!table.primaryKey.empty()) {
      for (const std::string& name : table.primaryKey) {
        if (const ColumnInfo* column = table.findColumn(name))
          keys.push_back(dialect_.orderKey(QuoteName(column->name), *column));
      }
    } else {
      for (const ColumnInfo& column : table.columns) {
        if (column.kind != ColumnKind::other) keys.push_back(dialect_.orderKey(QuoteName(column.name), column));
      }
    }
    if (keys.empty()) return "";
    std::string order = t_.findAtTopLevel("ORDER", 0) == npos ? " ORDER BY " : ", ";
    for (size_t k = 0; k < keys.size(); ++k) order += (k ? ", " : "") + keys[k];
    return order;
  }

  std::string render(size_t from, size_t to) const { return t_.render(from, to); }

  // A plain name that the engine reads as a keyword; such names are left alone.
  bool isEngineKeyword(size_t i) const {
    return t_[i].kind == TokenKind::name && dialect_.isKeyword(t_[i].text);
  }
  // A name directly followed by "(": a function call.
  bool isCall(size_t i) const {
    return inRange(i) && t_[i].kind == TokenKind::name && isSymbol(i + 1, "(") && !tablePosition_[i] &&
           !definesTable_;
  }

  void classify() {
    if (isKeyword(0, "CREATE") || isKeyword(0, "DROP") || isKeyword(0, "ALTER")) ddl_ = true;
    size_t index = isKeyword(1, "UNIQUE") ? 2 : 1;
    if (isKeyword(0, "CREATE") && isKeyword(index, "INDEX") && isName(index + 1) && isKeyword(index + 2, "ON") &&
        isName(index + 3)) {
      createIndexAt_ = index;
    }
    if (isKeyword(0, "DROP") && isKeyword(1, "INDEX") && isName(2) && isKeyword(3, "ON") && isName(4) &&
        t_.size() == 5) {
      dropIndexOn_ = true;
    }
    // Table definitions keep their column names and types as written.
    definesTable_ = (isKeyword(0, "CREATE") && isKeyword(1, "TABLE")) || isKeyword(0, "ALTER");
  }

  // Marks the tokens that name a table: after FROM, JOIN, UPDATE, INTO,
  // TABLE, in a FROM list after a comma, and after ON of CREATE/DROP INDEX.
  void markTablePositions() {
    tablePosition_.assign(t_.size(), false);
    int depth = 0;
    int fromListDepth = -1;
    for (size_t i = 0; i < t_.size(); ++i) {
      if (isSymbol(i, "(")) {
        ++depth;
        continue;
      }
      if (isSymbol(i, ")")) {
        if (--depth < fromListDepth) fromListDepth = -1;
        continue;
      }
      if (!isName(i)) continue;
      const bool afterTableKeyword = i > 0 && isAnyKeyword(i - 1, {"FROM", "JOIN", "UPDATE", "INTO", "TABLE"});
      const bool afterIndexOn = (createIndexAt_ != npos && i == createIndexAt_ + 3) || (dropIndexOn_ && i == 4);
      const bool inFromList = i > 0 && fromListDepth == depth && isSymbol(i - 1, ",");
      if ((afterTableKeyword || afterIndexOn || inFromList) && !isEngineKeyword(i)) {
        tablePosition_[i] = true;
        if (const TableInfo* table = schema_.findTable(t_[i].text)) named_.push_back(table);
      }
      if (isKeyword(i, "FROM")) {
        fromListDepth = depth;
      } else if (depth == fromListDepth &&
                 isAnyKeyword(i, {"WHERE", "ORDER", "GROUP", "HAVING", "JOIN", "ON", "UNION", "LIMIT"})) {
        fromListDepth = -1;
      }
    }
  }

  // Marks the columns that UPDATE ... SET assigns to.
  void markAssignments() {
    assigned_.assign(t_.size(), false);
    if (!isKeyword(0, "UPDATE")) return;
    const size_t set = t_.findAtTopLevel("SET", 2);
    for (size_t i = set == npos ? t_.size() : set + 1; i < t_.size() && !isKeyword(i, "WHERE"); ++i) {
      if (isSymbol(i, "=") && i > 0 && isName(i - 1)) assigned_[i - 1] = true;
      if (isSymbol(i, "(")) i = std::min(t_.matchingClose(i), t_.size() - 1);
    }
  }

  const ColumnInfo* findColumn(std::string_view name) const {
    for (const TableInfo* table : named_) {
      if (const ColumnInfo* column = table->findColumn(name)) return column;
    }
    for (const TableInfo& table : schema_.tables()) {
      if (const ColumnInfo* column = table.findColumn(name)) return column;
    }
    return nullptr;
  }

  std::string asWritten(size_t i) const {
    return t_[i].kind == TokenKind::bracketed ? QuoteName(t_[i].text) : t_[i].text;
  }

  // A text column that an operator compares (=, <>, <, >, IN, BETWEEN; not
  // the column an UPDATE assigns to): Jet compares text without regard to
  // case. LIKE takes care of case itself.
  bool comparesText(size_t first, size_t last) const {
    if (assigned_[first]) return false;
    const size_t after = isKeyword(last + 1, "NOT") ? last + 2 : last + 1;
    return (inRange(last + 1) && IsComparison(t_[last + 1])) || (first > 0 && IsComparison(t_[first - 1])) ||
           isAnyKeyword(after, {"IN", "BETWEEN"});
  }

  // A yes/no column standing on its own as a condition.
  bool standsAsCondition(size_t first, size_t last, bool inGroup) const {
    if (first == 0 || assigned_[first]) return false;
    const size_t before = first - 1, after = last + 1;
    const bool endsCondition =
        !inRange(after) || isSymbol(after, ")") || isAnyKeyword(after, {"AND", "OR", "ORDER", "GROUP", "THEN"});
    if (isAnyKeyword(before, {"WHERE", "AND", "OR", "NOT", "HAVING", "ON", "WHEN"})) return endsCondition;
    if (!isSymbol(before, "(")) return false;
    // "(flag" opens a group, or IIf's first argument; in any other call it
    // is an argument like any other.
    if (before > 0 && t_[before - 1].kind == TokenKind::name &&
        !isAnyKeyword(before - 1, {"WHERE", "AND", "OR", "NOT", "HAVING", "ON", "WHEN", "THEN", "ELSE"})) {
      return isKeyword(before - 1, "IIF") && isSymbol(after, ",");
    }
    return inGroup && endsCondition;
  }

  // The text of a resolved column reference spanning tokens [first, last].
  std::string columnText(size_t first, size_t last, const std::string& quoted, const ColumnInfo* column) {
    if (!column) return quoted;
    if (column->kind == ColumnKind::text && comparesText(first, last)) {
      comparedColumn_[first] = true;
      return dialect_.textOperand(quoted);
    }
    // An integer kept as a flag stands as a condition only after a keyword
    // or as IIf's first argument; "(column)" is a number in parentheses.
    if ((column->kind == ColumnKind::boolean || column->kind == ColumnKind::integer) &&
        standsAsCondition(first, last, column->kind == ColumnKind::boolean))
      return dialect_.condition(quoted, *column);
    return quoted;
  }

  void markLiterals(bool shaped) {
    literal_ = shaped ? LiteralTokens(t_.tokens()) : std::vector<bool>(t_.size(), false);
    for (size_t i = 0; i < t_.size(); ++i) ownParameters_ += t_[i].kind == TokenKind::parameter;
  }

  // The mark of literal `i`, which is kept for the engine; ShapeOf puts the
  // engine's placeholder in its place once the statement is written.
  std::string placeholder(size_t i) {
    literals_.push_back(LiteralOf(t_[i]));
    return kMarkBegin + std::to_string(literals_.size() - 1) + kMarkEnd;
  }

  // Sets the engine's text of every token: names resolved to their exact
  // spelling, strings in single quotes, placeholders numbered.
  void resolveNames() {
    comparedColumn_.assign(t_.size(), false);
    int parameters = 0;
    for (size_t i = 0; i < t_.size(); ++i) {
      const Token& token = t_[i];
      if (literal_[i]) {
        t_.text(i) = placeholder(i);
        continue;
      }
      switch (token.kind) {
        case TokenKind::string:
          t_.text(i) = QuoteString(token.text);
          continue;
        case TokenKind::parameter:
          t_.text(i) = dialect_.parameter(++parameters);
          continue;
        case TokenKind::name:
        case TokenKind::bracketed:
          break;
        default:
          t_.text(i) = token.text;
          continue;
      }
      if (tablePosition_[i]) {
        const TableInfo* table = schema_.findTable(token.text);
        t_.text(i) = table ? QuoteName(table->name) : asWritten(i);
        continue;
      }
      if (isCall(i) || isEngineKeyword(i) || definesTable_) {
        t_.text(i) = asWritten(i);  // function names follow with the calls
        continue;
      }
      if (isSymbol(i + 1, ".") && (isName(i + 2) || isSymbol(i + 2, "*"))) {
        // table.column: the column is looked up in that table.
        const TableInfo* table = schema_.findTable(token.text);
        const std::string tableText = table ? QuoteName(table->name) : asWritten(i);
        if (isName(i + 2)) {
          const ColumnInfo* column = table ? table->findColumn(t_[i + 2].text) : nullptr;
          const std::string columnName = column ? QuoteName(column->name) : asWritten(i + 2);
          t_.text(i) = columnText(i, i + 2, tableText + "." + columnName, column);
        } else {
          t_.text(i) = tableText + ".*";
        }
        t_.absorb(i, i + 2);
        i += 2;
        continue;
      }
      if (const ColumnInfo* column = findColumn(token.text)) {
        t_.text(i) = columnText(i, i, QuoteName(column->name), column);
      } else if (const TableInfo* table = schema_.findTable(token.text)) {
        t_.text(i) = QuoteName(table->name);
      } else {
        t_.text(i) = asWritten(i);
      }
    }
  }

  // Jet's function calls and LIKE, innermost first, so that each sees its
  // operands translated.
  void rewriteCallsAndLikes() {
    rewritten_.assign(t_.size(), false);
    for (size_t i = t_.size(); i-- > 0;) {
      if (isCall(i)) rewriteCall(i);
      if (isKeyword(i, "LIKE")) rewriteLike(i);
    }
  }

  void rewriteCall(size_t name) {
    if (rewritten_[name]) return;
    rewritten_[name] = true;
    const size_t close = t_.matchingClose(name + 1);
    const std::string upper = AsciiUpper(t_[name].text);
    if (close == npos) return;
    std::vector<std::string> args;
    size_t start = name + 2;
    int depth = 0;
    for (size_t k = name + 2; k <= close; ++k) {
      if (isSymbol(k, "(")) ++depth;
      if (isSymbol(k, ")")) --depth;
      if ((depth == 0 && isSymbol(k, ",")) || k == close) {
        if (k > start || !args.empty() || k != close) args.push_back(render(start, k));
        start = k + 1;
      }
    }
    if (std::optional<std::string> call = dialect_.call(upper, args)) {
      t_.text(name) = *call;
      t_.absorb(name, close);
    } else if (std::string function = dialect_.functionName(upper); !function.empty()) {
      t_.text(name) = function;
    }
  }

  // The first token of the operand that ends at `last`: a single token, a
  // parenthesised group or a call.
  size_t operandStart(size_t last) {
    while (last > 0 && t_.absorbed(last) && !isSymbol(last, ")")) --last;  // table.column
    if (!isSymbol(last, ")")) return last;
    size_t open = t_.matchingOpen(last);
    if (open == npos) return last;
    if (open > 0 && isCall(open - 1)) {
      rewriteCall(open - 1);
      return open - 1;
    }
    return open;
  }
  size_t operandEnd(size_t first) const {
    if (!isSymbol(first, "(") && !isCall(first)) return first;
    const size_t close = t_.matchingClose(isCall(first) ? first + 1 : first);
    return close == npos ? first : close;
  }

  // The value a compared text column meets (a string, a placeholder, a call
  // or a group in parentheses, not another text column): an engine that
  // compares text by writing both sides in upper case writes it so too.
  void wrapComparedValues() {
    const Dialect::Wrap wrap = dialect_.comparedValue();
    if (wrap.before.empty() && wrap.after.empty()) return;
    auto wrapOperand = [&](size_t first) {
      if (!inRange(first) || t_.absorbed(first) || comparedColumn_[first]) return;
      if (isSymbol(first, ")") || isSymbol(first, ",") ||
          isAnyKeyword(first, {"AND", "OR", "NOT", "ALL", "ANY", "SOME"}))
        return;
      t_.wrap(first, operandEnd(first) + 1, wrap);
    };
    for (size_t i = 0; i < t_.size(); ++i) {
      if (t_.absorbed(i)) continue;
      if (IsComparison(t_[i]) && i > 0) {
        const size_t left = operandStart(i - 1);
        if (comparedColumn_[left]) wrapOperand(i + 1);
        if (inRange(i + 1) && comparedColumn_[i + 1]) wrapOperand(left);
        continue;
      }
      if (!comparedColumn_[i]) continue;
      size_t next = i + 1;
      while (inRange(next) && t_.absorbed(next)) ++next;  // table.column
      if (isKeyword(next, "NOT")) ++next;
      if (isKeyword(next, "IN") && isSymbol(next + 1, "(")) {
        const size_t close = t_.matchingClose(next + 1);
        for (size_t k = next + 2; k < close && close != npos; k = operandEnd(k) + 1) {
          if (isSymbol(k, ",")) continue;
          wrapOperand(k);
        }
      } else if (isKeyword(next, "BETWEEN")) {
        wrapOperand(next + 1);
        const size_t low = operandEnd(next + 1);
        if (isKeyword(low + 1, "AND")) wrapOperand(low + 2);
      }
    }
  }

  void rewriteLike(size_t like) {
    const bool negated = like > 0 && isKeyword(like - 1, "NOT");
    const size_t leftEnd = negated ? like - 1 : like;
    if (leftEnd == 0 || !inRange(like + 1)) return;
    const size_t leftFirst = operandStart(leftEnd - 1);
    const size_t rightLast = operandEnd(like + 1);
    const std::optional<std::string> rewritten =
        dialect_.like(render(leftFirst, leftEnd), render(like + 1, rightLast + 1), negated);
    if (!rewritten) return;
    t_.text(leftFirst) = *rewritten;
    t_.absorb(leftFirst, rightLast);
  }

  // SELECT * INTO target FROM source ...: a new table with the source's
  // column names and declared types (CREATE TABLE ... AS would lose the
  // types), then its rows.
  JetStatement selectInto(size_t into) {
    if (!isName(into + 1) || !isKeyword(into + 2, "FROM")) throw StatementError("Ungültige SELECT ... INTO-Anweisung");
    const std::string target = dialect_.newName(t_[into + 1].text, t_[into + 1].kind == TokenKind::bracketed);
    if (const TableInfo* existing = schema_.findTable(target))
      throw StatementError("Die Tabelle " + existing->name + " existiert bereits");
    const size_t from = into + 2;
    JetStatement result;
    result.changesSchema = true;
    const TableInfo* source = isName(from + 1) ? schema_.findTable(t_[from + 1].text) : nullptr;
    const bool wholeTable =
        into == 2 && isSymbol(1, "*") && source &&
        (from + 2 == t_.size() || isKeyword(from + 2, "WHERE") || isKeyword(from + 2, "ORDER"));
    if (!wholeTable) {
      result.statements.push_back("CREATE TABLE " + QuoteName(target) + " AS " + render(0, into) + " " +
                                  render(from, t_.size()));
      return result;
    }
    std::string create = "CREATE TABLE " + QuoteName(target) + " (";
    for (size_t c = 0; c < source->columns.size(); ++c) {
      const ColumnInfo& column = source->columns[c];
      if (c) create += ", ";
      create += QuoteName(column.name);
      if (!column.declaredType.empty()) create += " " + column.declaredType;
    }
    result.statements.push_back(create + ")");
    result.statements.push_back("INSERT INTO " + QuoteName(target) + " SELECT * " + render(from, t_.size()));
    return result;
  }

  // The stored name of the index that `table` knows as `name`, written
  // either way; empty when none.
  std::string findIndex(const TableInfo& table, const std::string& name) const {
    const std::string plain = UpperCase(name), stored = UpperCase(dialect_.indexName(table, name));
    for (const std::string& index : table.indexes) {
      const std::string upper = UpperCase(index);
      if (upper == plain || upper == stored) return index;
    }
    return {};
  }

  JetStatement createIndex() {
    const size_t at = createIndexAt_;
    const std::string& name = t_[at + 1].text;
    JetStatement result;
    result.changesSchema = true;
    const TableInfo* table = schema_.findTable(t_[at + 3].text);
    if (!table) throw MissingTableError(t_[at + 3].text);
    if (!findIndex(*table, name).empty())
      throw StatementError("Die Tabelle " + table->name + " hat bereits einen Index namens " + name);
    t_.text(at + 1) = QuoteName(dialect_.indexName(*table, name));
    t_.text(at + 3) = QuoteName(table->name);
    result.statements.push_back(render(0, t_.size()));
    return result;
  }

  JetStatement dropIndex() {
    const std::string& name = t_[2].text;
    const TableInfo* table = schema_.findTable(t_[4].text);
    if (!table) throw MissingTableError(t_[4].text);
    const std::string index = findIndex(*table, name);
    if (index.empty()) throw StatementError("Die Tabelle " + table->name + " hat keinen Index namens " + name);
    JetStatement result;
    result.changesSchema = true;
    result.statements.push_back("DROP INDEX " + QuoteName(index));
    return result;
  }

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

}  // namespace

namespace {

// The shape of a statement translated with its literals marked: each mark
// replaced by the dialect's placeholder, the parameters of the literals
// numbered after the statement's own `own`. Nullopt when a literal's mark
// is not found where the statement writes it.
std::optional<JetShape> ShapeOf(const std::string& marked, std::vector<JetLiteral> literals, int own,
                                const Dialect& dialect) {
  JetShape shape;
  shape.sql.reserve(marked.size() + 8 * literals.size());
  std::vector<bool> placed(literals.size(), false);
  for (size_t i = 0; i < marked.size();) {
    if (marked[i] != kMarkBegin) {
      const size_t next = std::min(marked.find(kMarkBegin, i), marked.size());
      shape.sql.append(marked, i, next - i);
      i = next;
      continue;
    }
    const size_t end = marked.find(kMarkEnd, i + 1);
    if (end == std::string::npos || end == i + 1) return std::nullopt;
    size_t index = 0;
    for (size_t k = i + 1; k < end; ++k) {
      if (marked[k] < '0' || marked[k] > '9') return std::nullopt;
      index = index * 10 + static_cast<size_t>(marked[k] - '0');
      if (index >= literals.size()) return std::nullopt;
    }
    const std::string placeholder =
        dialect.literalParameter(own + static_cast<int>(index) + 1, literals[index].kind == JetLiteral::Kind::decimal);
    shape.slots.push_back(JetShape::Slot{shape.sql.size(), placeholder.size(), index});
    shape.sql += placeholder;
    placed[index] = true;
    i = end + 1;
  }
  if (std::find(placed.begin(), placed.end(), false) != placed.end()) return std::nullopt;
  shape.literals = std::move(literals);
  return shape;
}

bool Shapeable(std::string_view sql, const Dialect& dialect) {
  return dialect.literalsAsParameters() && sql.find(kMarkBegin) == std::string_view::npos &&
         sql.find(kMarkEnd) == std::string_view::npos;
}

// The key of a statement's shape: its text with each literal that becomes
// a parameter replaced by a mark of its kind. Statements with one key have
// the same tokens but for those literals' values, which the translation
// never looks at: they translate to one shape. `literals` receives the
// statement's literals in order. Empty for a statement without such
// literals, or one that does not tokenize (its translation raises the
// error).
std::string ShapeKey(std::string_view sql, std::vector<JetLiteral>& literals) {
  std::vector<Token> tokens;
  try {
    tokens = TokenizeJet(sql);
  } catch (const Error&) {
    return {};
  }
  // As TokenText reads them: a trailing ";" dropped, none other allowed.
  if (IsSymbolToken(tokens, tokens.size() - 1, ";")) tokens.pop_back();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (IsSymbolToken(tokens, i, ";")) return {};
  }
  const std::vector<bool> literal = LiteralTokens(tokens);
  std::string key;
  key.reserve(sql.size());
  size_t at = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!literal[i]) continue;
    Token& token = tokens[i];
    key.append(sql, at, token.begin - at);
    JetLiteral::Kind kind = JetLiteral::Kind::text;
    if (token.kind == TokenKind::number) {
      kind = token.text.find_first_not_of("0123456789") == std::string::npos ? JetLiteral::Kind::integer
                                                                              : JetLiteral::Kind::decimal;
    }
    key += kMarkBegin;
    key += kind == JetLiteral::Kind::text ? 't' : kind == JetLiteral::Kind::integer ? 'i' : 'd';
    literals.push_back(JetLiteral{kind, std::move(token.text)});
    at = token.end;
  }
  if (literals.empty()) return {};
  key.append(sql, at, sql.size() - at);
  return key;
}

// The cache holds a few shapes; a statement of one without a literal that
// the cache keeps apart never grows it beyond this.
constexpr size_t kMostShapes = 256;

}  // namespace

std::string JetShape::asWritten() const {
  std::string out;
  out.reserve(sql.size() + 8 * slots.size());
  size_t at = 0;
  for (const Slot& slot : slots) {
    out.append(sql, at, slot.offset - at);
    const JetLiteral& literal = literals[slot.literal];
    out += literal.kind == JetLiteral::Kind::text ? QuoteString(literal.value) : literal.value;
    at = slot.offset + slot.length;
  }
  out.append(sql, at, sql.size() - at);
  return out;
}

// One translation with the literals marked gives the shape and, with the
// literals put back, the statement as written.
JetStatement TranslateJet(std::string_view sql, const Schema& schema, const Dialect& dialect) {
  if (Shapeable(sql, dialect)) {
    Translator shaped(sql, schema, dialect, true);
    JetStatement statement = shaped.statement();
    if (shaped.literals().empty()) return statement;
    if (statement.statements.size() == 1) {
      if (std::optional<JetShape> shape =
              ShapeOf(statement.statements.front(), std::move(shaped.literals()), shaped.ownParameters(), dialect)) {
        statement.statements.front() = shape->asWritten();
        statement.shape = std::move(shape);
        return statement;
      }
    }
  }
  return Translator(sql, schema, dialect, false).statement();
}

JetQuery TranslateJetQuery(std::string_view sql, const Schema& schema, const Dialect& dialect) {
  if (Shapeable(sql, dialect)) {
    Translator shaped(sql, schema, dialect, true);
    JetQuery query = shaped.query();
    if (shaped.literals().empty()) return query;
    if (std::optional<JetShape> shape =
            ShapeOf(query.sql, std::move(shaped.literals()), shaped.ownParameters(), dialect)) {
      query.sql = shape->asWritten();
      query.shape = std::move(shape);
      return query;
    }
  }
  return Translator(sql, schema, dialect, false).query();
}

namespace {

// `cached` for the literals of this statement: its shape with them, and the
// statement as written.
template <typename Translation>
Translation WithLiteralsOf(const Translation& cached, std::vector<JetLiteral> literals) {
  Translation translation = cached;
  translation.shape->literals = std::move(literals);
  return translation;
}

}  // namespace

JetStatement TranslationCache::statement(std::string_view sql, const Schema& schema, const Dialect& dialect) {
  std::vector<JetLiteral> literals;
  std::string key = Shapeable(sql, dialect) ? ShapeKey(sql, literals) : std::string();
  if (key.empty()) return TranslateJet(sql, schema, dialect);
  if (auto it = statements_.find(key); it != statements_.end()) {
    JetStatement statement = WithLiteralsOf(it->second, std::move(literals));
    statement.statements.front() = statement.shape->asWritten();
    return statement;
  }
  JetStatement statement = TranslateJet(sql, schema, dialect);
  if (statement.shape && !statement.changesSchema && statement.shape->literals.size() == literals.size()) {
    if (statements_.size() >= kMostShapes) statements_.clear();
    statements_.emplace(std::move(key), statement);
  }
  return statement;
}

JetQuery TranslationCache::query(std::string_view sql, const Schema& schema, const Dialect& dialect) {
  std::vector<JetLiteral> literals;
  std::string key = Shapeable(sql, dialect) ? ShapeKey(sql, literals) : std::string();
  if (key.empty()) return TranslateJetQuery(sql, schema, dialect);
  if (auto it = queries_.find(key); it != queries_.end()) {
    JetQuery query = WithLiteralsOf(it->second, std::move(literals));
    query.sql = query.shape->asWritten();
    return query;
  }
  JetQuery query = TranslateJetQuery(sql, schema, dialect);
  if (query.shape && query.shape->literals.size() == literals.size()) {
    if (queries_.size() >= kMostShapes) queries_.clear();
    queries_.emplace(std::move(key), query);
  }
  return query;
}

void TranslationCache::clear() {
  statements_.clear();
  queries_.clear();
}

}  // namespace tu::db
