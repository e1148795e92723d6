// The Jet statements that change the schema and need more than a rewrite of
// their tokens: SELECT ... INTO a new table, CREATE and DROP INDEX (index
// names belong to their table).
#include <string>

#include "base/text.h"
#include "db/jet/translation.h"

namespace tu::db {

JetStatement Translator::selectInto(size_t into) {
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

std::string Translator::findIndex(const TableInfo& table, const std::string& name) const {
  const std::string plain = UpperCase(name), stored = UpperCase(dialect_.indexName(table, name));
  for (const std::string& index : table.indexes) {
    const std::string upper = UpperCase(index);
    if (upper == plain || upper == stored) return index;
  }
  return {};
}

JetStatement Translator::createIndex() {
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

JetStatement Translator::dropIndex() {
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

}  // namespace tu::db
