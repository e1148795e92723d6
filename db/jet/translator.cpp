#include "db/jet/translator.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "db/jet/money_columns.h"
#include "db/jet/shape.h"
#include "db/jet/translation.h"

namespace tu::db {

namespace {

// What stands for a literal while its statement is translated, until the
// statement is written: the literal's index between these two bytes. A
// statement that holds either byte itself is not shaped.
constexpr char kMarkBegin = '\x01';
constexpr char kMarkEnd = '\x02';

}  // namespace

bool Translator::IsComparison(const Token& token) {
  if (token.kind != TokenKind::symbol) return false;
  const std::string& s = token.text;
  return s == "=" || s == "<>" || s == "<" || s == ">" || s == "<=" || s == ">=" || s == "!=" || s == "==";
}

Translator::Translator(std::string_view sql, const Schema& schema, const Dialect& dialect, bool shaped)
    : schema_(schema), dialect_(dialect), t_(sql) {
  classify();
  markTablePositions();
  markAssignments();
  markLiterals(shaped);
  resolveNames();
  rewriteJoins();
  rewriteCallsAndLikes();
  wrapComparedValues();
}

JetStatement Translator::statement() {
  JetStatement result;
  if (isKeyword(0, "SELECT")) {
    if (size_t into = t_.findAtTopLevel("INTO", 1); into != npos) return selectInto(into);
  } else if (createIndexAt_ != npos) {
    return createIndex();
  } else if (dropIndexOn_) {
    return dropIndex();
  } else if (isKeyword(0, "UPDATE") && isKeyword(2, "INNER") && isKeyword(3, "JOIN")) {
    WrapMoneyAssignments(t_, schema_, dialect_);
    return updateJoin();
  } else if (isKeyword(0, "UPDATE") || isKeyword(0, "INSERT")) {
    WrapMoneyAssignments(t_, schema_, dialect_);
  } else if (isKeyword(0, "DELETE") && isSymbol(1, "*")) {
    t_.text(1).clear();  // Jet's "DELETE * FROM t" is "DELETE FROM t"
  }
  result.changesSchema = ddl_;
  result.statements.push_back(render(0, t_.size()));
  return result;
}

JetQuery Translator::query() {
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

JetStatement Translator::updateJoin() {
  const size_t on = t_.findAtTopLevel("ON", 5);
  const size_t set = t_.findAtTopLevel("SET", 5);
  if (!isName(1) || !isName(4) || on == npos || set == npos || set < on)
    throw StatementError("Ungültige UPDATE ... INNER JOIN-Anweisung");
  const size_t where = t_.findAtTopLevel("WHERE", set);
  const size_t end = where == npos ? t_.size() : where;
  // The updated table, read whole where the dialect says so (rewriteJoins).
  std::string sql = render(0, 2) + " " + render(set, end) + " FROM " + render(4, on) + " WHERE (" +
                    render(on + 1, set) + ")";
  if (where != npos) sql += " AND (" + render(where + 1, t_.size()) + ")";
  JetStatement result;
  result.statements.push_back(std::move(sql));
  return result;
}

void Translator::rewriteJoins() {
  for (size_t i = 0; i + 1 < t_.size(); ++i) {
    if (!isKeyword(i, "INNER") || !isKeyword(i + 1, "JOIN")) continue;
    t_.text(i) = dialect_.innerJoin();
    if (i > 0 && isName(i - 1)) t_.text(i - 1) += dialect_.readWhole();
  }
}

bool Translator::isAnyKeyword(size_t i, std::initializer_list<std::string_view> words) const {
  return t_.isAnyKeyword(i, words);
}

std::string Translator::rowOrder(const TableInfo& table) const {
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

bool Translator::isEngineKeyword(size_t i) const {
  return t_[i].kind == TokenKind::name && dialect_.isKeyword(t_[i].text);
}

bool Translator::isCall(size_t i) const {
  return inRange(i) && t_[i].kind == TokenKind::name && isSymbol(i + 1, "(") && !tablePosition_[i] &&
         !definesTable_;
}

void Translator::classify() {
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

void Translator::markTablePositions() {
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

void Translator::markAssignments() {
  assigned_.assign(t_.size(), false);
  if (!isKeyword(0, "UPDATE")) return;
  const size_t set = t_.findAtTopLevel("SET", 2);
  for (size_t i = set == npos ? t_.size() : set + 1; i < t_.size() && !isKeyword(i, "WHERE"); ++i) {
    if (isSymbol(i, "=") && i > 0 && isName(i - 1)) assigned_[i - 1] = true;
    if (isSymbol(i, "(")) i = std::min(t_.matchingClose(i), t_.size() - 1);
  }
}

const ColumnInfo* Translator::findColumn(std::string_view name) const {
  for (const TableInfo* table : named_) {
    if (const ColumnInfo* column = table->findColumn(name)) return column;
  }
  for (const TableInfo& table : schema_.tables()) {
    if (const ColumnInfo* column = table.findColumn(name)) return column;
  }
  return nullptr;
}

std::string Translator::asWritten(size_t i) const {
  return t_[i].kind == TokenKind::bracketed ? QuoteName(t_[i].text) : t_[i].text;
}

bool Translator::comparesText(size_t first, size_t last) const {
  if (assigned_[first]) return false;
  const size_t after = isKeyword(last + 1, "NOT") ? last + 2 : last + 1;
  return (inRange(last + 1) && IsComparison(t_[last + 1])) || (first > 0 && IsComparison(t_[first - 1])) ||
         isAnyKeyword(after, {"IN", "BETWEEN"});
}

bool Translator::standsAsCondition(size_t first, size_t last, bool inGroup) const {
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

std::string Translator::columnText(size_t first, size_t last, const std::string& quoted, const ColumnInfo* column) {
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

void Translator::markLiterals(bool shaped) {
  literal_ = shaped ? LiteralTokens(t_.tokens()) : std::vector<bool>(t_.size(), false);
  for (size_t i = 0; i < t_.size(); ++i) ownParameters_ += t_[i].kind == TokenKind::parameter;
}

// The mark of literal `i`, which is kept for the engine; ShapeOf puts the
// engine's placeholder in its place once the statement is written.
std::string Translator::placeholder(size_t i) {
  literals_.push_back(LiteralOf(t_[i]));
  return kMarkBegin + std::to_string(literals_.size() - 1) + kMarkEnd;
}

void Translator::resolveNames() {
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

// The text a translation runs as written: a statement's only one, a query's.
std::string& WrittenOf(JetStatement& statement) { return statement.statements.front(); }
std::string& WrittenOf(JetQuery& query) { return query.sql; }
// A translation that the cache may keep for its shape: a statement only
// where it leaves the schema alone, since the cache is valid for one.
bool Keepable(const JetStatement& statement) { return !statement.changesSchema; }
bool Keepable(const JetQuery&) { return true; }

// The translation of `sql` through `kept`: a known shape gets this
// statement's literals and, with them put back, the statement as written;
// a new one is translated by `translate` and kept.
template <typename Translation, typename Translate>
Translation Cached(std::unordered_map<std::string, Translation>& kept, std::string_view sql, const Dialect& dialect,
                   Translate translate) {
  std::vector<JetLiteral> literals;
  std::string key = Shapeable(sql, dialect) ? ShapeKey(sql, literals) : std::string();
  if (key.empty()) return translate();
  if (auto it = kept.find(key); it != kept.end()) {
    Translation translation = it->second;
    translation.shape->literals = std::move(literals);
    WrittenOf(translation) = translation.shape->asWritten();
    return translation;
  }
  Translation translation = translate();
  if (translation.shape && Keepable(translation) && translation.shape->literals.size() == literals.size()) {
    if (kept.size() >= kMostShapes) kept.clear();
    kept.emplace(std::move(key), translation);
  }
  return translation;
}

}  // namespace

JetStatement TranslationCache::statement(std::string_view sql, const Schema& schema, const Dialect& dialect) {
  return Cached(statements_, sql, dialect, [&] { return TranslateJet(sql, schema, dialect); });
}

JetQuery TranslationCache::query(std::string_view sql, const Schema& schema, const Dialect& dialect) {
  return Cached(queries_, sql, dialect, [&] { return TranslateJetQuery(sql, schema, dialect); });
}

void TranslationCache::clear() {
  statements_.clear();
  queries_.clear();
}

}  // namespace tu::db
