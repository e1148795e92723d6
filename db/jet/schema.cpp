#include "db/jet/schema.h"

#include "base/text.h"
#include "db/jet/tokenizer.h"

namespace tu::db {

namespace {

// The scale of "NUMERIC(19,4)"; -1 without one.
int ScaleOf(const std::string& type) {
  const size_t comma = type.find(',');
  if (comma == std::string::npos) return -1;
  int scale = 0;
  size_t i = comma + 1;
  while (i < type.size() && type[i] == ' ') ++i;
  if (i >= type.size() || type[i] < '0' || type[i] > '9') return -1;
  for (; i < type.size() && type[i] >= '0' && type[i] <= '9'; ++i) scale = scale * 10 + (type[i] - '0');
  return scale;
}

}  // namespace

ColumnKind KindOfDeclaredType(std::string_view declaredType) {
  const std::string type = AsciiUpper(declaredType);
  const std::string base = type.substr(0, type.find_first_of(" ("));
  if (base == "CURRENCY" || base == "MONEY") return ColumnKind::money;
  // A server's money column: four decimals, as the currency type keeps them.
  if ((base == "NUMERIC" || base == "DECIMAL") && ScaleOf(type) == 4) return ColumnKind::money;
  if (base == "DATE" || base == "DATETIME" || base == "TIMESTAMP") return ColumnKind::date;
  if (base == "BOOLEAN" || base == "BOOL" || base == "YESNO" || base == "BIT") return ColumnKind::boolean;
  if (base.find("INT") != std::string::npos || base == "LONG" || base == "BYTE" || base == "COUNTER")
    return ColumnKind::integer;
  if (base.find("CHAR") != std::string::npos || base.find("TEXT") != std::string::npos || base == "CLOB" ||
      base == "MEMO")
    return ColumnKind::text;
  if (base == "REAL" || base == "DOUBLE" || base == "FLOAT" || base == "SINGLE") return ColumnKind::real;
  return ColumnKind::other;
}

const ColumnInfo* TableInfo::findColumn(std::string_view name) const {
  auto it = byUpperName_.find(UpperCase(name));
  return it == byUpperName_.end() ? nullptr : &columns[it->second];
}

void TableInfo::addColumn(ColumnInfo column) {
  byUpperName_.emplace(UpperCase(column.name), columns.size());
  columns.push_back(std::move(column));
}

void Schema::addTable(TableInfo table) {
  byUpperName_.emplace(UpperCase(table.name), tables_.size());
  tables_.push_back(std::move(table));
}

void SchemaBuilder::addColumn(const std::string& table, std::string column, std::string declaredType) {
  auto [it, added] = positions_.emplace(table, tables_.size());
  if (added) {
    tables_.emplace_back();
    tables_.back().name = table;
  }
  const ColumnKind kind = KindOfDeclaredType(declaredType);
  tables_[it->second].addColumn(ColumnInfo{std::move(column), std::move(declaredType), kind});
}

TableInfo* SchemaBuilder::find(const std::string& table) {
  auto it = positions_.find(table);
  return it == positions_.end() ? nullptr : &tables_[it->second];
}

Schema SchemaBuilder::build() {
  Schema schema;
  for (TableInfo& table : tables_) schema.addTable(std::move(table));
  tables_.clear();
  positions_.clear();
  return schema;
}

const TableInfo* Schema::findTable(std::string_view name) const {
  auto it = byUpperName_.find(UpperCase(name));
  return it == byUpperName_.end() ? nullptr : &tables_[it->second];
}

}  // namespace tu::db
