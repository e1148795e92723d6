#include "db/jet/translator.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "db/jet/money_columns.h"
#include "db/jet/translation.h"

namespace tu::db {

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
  literal_.assign(t_.size(), false);
  const bool rows = (isKeyword(0, "SELECT") && t_.findAtTopLevel("INTO", 1) == npos) ||
                    isAnyKeyword(0, {"INSERT", "UPDATE", "DELETE"});
  if (!shaped || !rows || ddl_) return;
  for (size_t i = 0; i < t_.size(); ++i) ownParameters_ += t_[i].kind == TokenKind::parameter;
  for (size_t i = 0; i < t_.size(); ++i) {
    const Token& token = t_[i];
    if (isAnyKeyword(i, {"ORDER", "GROUP"})) break;
    if (token.kind != TokenKind::number && token.kind != TokenKind::string) continue;
    if (i > 0 && isKeyword(i - 1, "LIKE")) continue;
    if (inRange(i + 1) && t_[i + 1].begin == token.end && t_[i + 1].kind != TokenKind::symbol) continue;
    literal_[i] = true;
  }
}

std::string Translator::placeholder(size_t i) {
  const Token& token = t_[i];
  JetLiteral::Kind kind = JetLiteral::Kind::text;
  if (token.kind == TokenKind::number) {
    kind = token.text.find_first_not_of("0123456789") == std::string::npos ? JetLiteral::Kind::integer
                                                                            : JetLiteral::Kind::decimal;
  }
  literals_.push_back(JetLiteral{kind, token.text});
  return dialect_.parameter(ownParameters_ + static_cast<int>(literals_.size()));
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

JetStatement TranslateJet(std::string_view sql, const Schema& schema, const Dialect& dialect) {
  JetStatement statement = Translator(sql, schema, dialect, false).statement();
  if (dialect.literalsAsParameters() && statement.statements.size() == 1) {
    Translator shaped(sql, schema, dialect, true);
    JetStatement shape = shaped.statement();
    if (!shaped.literals().empty() && shape.statements.size() == 1)
      statement.shape = JetShape{std::move(shape.statements.front()), std::move(shaped.literals())};
  }
  return statement;
}

JetQuery TranslateJetQuery(std::string_view sql, const Schema& schema, const Dialect& dialect) {
  JetQuery query = Translator(sql, schema, dialect, false).query();
  if (dialect.literalsAsParameters()) {
    Translator shaped(sql, schema, dialect, true);
    JetQuery shape = shaped.query();
    if (!shaped.literals().empty()) query.shape = JetShape{std::move(shape.sql), std::move(shaped.literals())};
  }
  return query;
}

}  // namespace tu::db
