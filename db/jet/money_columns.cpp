#include "db/jet/money_columns.h"

namespace tu::db {

namespace {

// Money is rounded as a currency column stores it; yes/no takes the
// dialect's form of a flag.
void WrapAssigned(TokenText& t, const Dialect& dialect, const ColumnInfo* column, size_t from, size_t to) {
  if (column && column->kind == ColumnKind::money) t.wrap(from, to, dialect.currency());
  if (column && column->kind == ColumnKind::boolean) t.wrap(from, to, dialect.yesNo());
}

// UPDATE t SET a = x, b = y ...: the values assigned to money columns are
// rounded to four decimals, as a currency column stores them.
void WrapUpdatedMoney(TokenText& t, const Schema& schema, const Dialect& dialect) {
  if (!t.isName(1)) return;
  const TableInfo* table = schema.findTable(t[1].text);
  const size_t set = t.findAtTopLevel("SET", 2);
  if (!table || set == TokenText::npos) return;
  size_t i = set + 1;
  while (i < t.size()) {
    // One assignment: name [. name] = expression, up to a comma or the end
    // of the list at depth 0.
    size_t equals = i;
    while (equals < t.size() && !t.isSymbol(equals, "=")) ++equals;
    if (equals >= t.size() || equals == i) return;
    const size_t columnToken = equals - 1;
    size_t end = equals + 1;
    int depth = 0;
    for (; end < t.size(); ++end) {
      if (t.isSymbol(end, "(")) ++depth;
      if (t.isSymbol(end, ")")) --depth;
      if (depth == 0 &&
          (t.isSymbol(end, ",") || t.isAnyKeyword(end, {"WHERE", "FROM", "RETURNING", "ORDER", "LIMIT"}))) {
        break;
      }
    }
    if (t.isName(columnToken)) WrapAssigned(t, dialect, table->findColumn(t[columnToken].text), equals + 1, end);
    if (!t.isSymbol(end, ",")) return;
    i = end + 1;
  }
}

// INSERT INTO t [(a, b)] VALUES (x, y)[, (...)]: as for UPDATE.
void WrapInsertedMoney(TokenText& t, const Schema& schema, const Dialect& dialect) {
  size_t i = 1;
  if (t.isKeyword(i, "OR")) i += 2;
  if (!t.isKeyword(i, "INTO") || !t.isName(i + 1)) return;
  const TableInfo* table = schema.findTable(t[i + 1].text);
  if (!table) return;
  i += 2;
  std::vector<const ColumnInfo*> columns;
  if (t.isSymbol(i, "(")) {
    for (++i; i < t.size() && !t.isSymbol(i, ")"); ++i) {
      if (t.isName(i)) columns.push_back(table->findColumn(t[i].text));
    }
    ++i;
  } else {
    for (const ColumnInfo& column : table->columns) columns.push_back(&column);
  }
  if (!t.isKeyword(i, "VALUES")) return;
  ++i;
  while (t.isSymbol(i, "(")) {
    size_t position = 0, start = i + 1;
    int depth = 0;
    for (++i; i < t.size(); ++i) {
      if (t.isSymbol(i, "(")) ++depth;
      if (t.isSymbol(i, ")") && depth-- == 0) break;
      if (depth == 0 && t.isSymbol(i, ",")) {
        if (position < columns.size()) WrapAssigned(t, dialect, columns[position], start, i);
        ++position, start = i + 1;
      }
    }
    if (position < columns.size()) WrapAssigned(t, dialect, columns[position], start, i);
    ++i;
    if (!t.isSymbol(i, ",")) return;
    ++i;
  }
}

}  // namespace

void WrapMoneyAssignments(TokenText& t, const Schema& schema, const Dialect& dialect) {
  if (t.isKeyword(0, "UPDATE")) WrapUpdatedMoney(t, schema, dialect);
  if (t.isKeyword(0, "INSERT")) WrapInsertedMoney(t, schema, dialect);
}

}  // namespace tu::db
