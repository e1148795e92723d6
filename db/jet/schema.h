// The schema model of a practice database as the translation sees it:
// tables, their columns with declared types, and their indexes, all looked
// up without regard to case (also Ä, Ö, Ü). Each engine fills it from its own
// catalog.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tu::db {

// How a column's declared type stores values (the storage rules of the
// practice databases).
enum class ColumnKind { money, date, boolean, integer, real, text, other };

// The kind of a declared type, in the spellings of the practice program
// (CURRENCY, DATE, YESNO, SMALLINT, VARCHAR(n)) and of a database server
// (numeric(19,4), timestamp without time zone, boolean, character varying(n)).
ColumnKind KindOfDeclaredType(std::string_view declaredType);

struct ColumnInfo {
  std::string name;
  std::string declaredType;  // as the engine's catalog spells it; SELECT ... INTO copies it
  ColumnKind kind = ColumnKind::other;
};

struct TableInfo {
  std::string name;
  std::vector<ColumnInfo> columns;
  std::vector<std::string> indexes;  // names of the table's indexes, as stored
  std::vector<std::string> primaryKey;  // the primary key's columns in key order; empty when it has none

  // The column called `name` without regard to case; null when none.
  const ColumnInfo* findColumn(std::string_view name) const;
  void addColumn(ColumnInfo column);

 private:
  std::unordered_map<std::string, size_t> byUpperName_;
};

// The tables of one database, looked up without regard to case.
class Schema {
 public:
  void addTable(TableInfo table);
  const TableInfo* findTable(std::string_view name) const;
  const std::vector<TableInfo>& tables() const { return tables_; }

 private:
  std::vector<TableInfo> tables_;
  std::unordered_map<std::string, size_t> byUpperName_;
};

// A schema read from an engine's catalog, one column a row, the rows of a
// table together and in column order.
class SchemaBuilder {
 public:
  // A column of `table`, its type as the catalog spells it; the first column
  // of a table adds the table.
  void addColumn(const std::string& table, std::string column, std::string declaredType);
  // The table added under exactly `table`; null when none.
  TableInfo* find(const std::string& table);
  // The schema, tables in the order of their first column.
  Schema build();

 private:
  std::vector<TableInfo> tables_;
  std::unordered_map<std::string, size_t> positions_;
};

}  // namespace tu::db
