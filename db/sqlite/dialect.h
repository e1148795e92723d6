// How translated Jet statements are written for SQLite.
#pragma once

#include "db/jet/dialect.h"

namespace tu::db::sqlite {

// Jet's functions become the functions that RegisterJetFunctions installs
// (Jet's IIf is SQLite's iif, and its LIKE replaces SQLite's); compared text
// takes the collation jet_nocase; index names are "<table>.<name>", since
// SQLite's index names are global; rows are identified by their rowid.
// Literals travel as parameters, numbered (?n), so that one prepared
// statement serves every statement of a shape: a decimal one as text that
// SQLite reads as a number, as it reads the literal.
class SqliteDialect : public Dialect {
 public:
  std::string functionName(std::string_view upperName) const override;
  Wrap currency() const override;
  std::string textOperand(const std::string& column) const override;
  std::string orderKey(const std::string& column, const ColumnInfo& info) const override;
  std::string indexName(const TableInfo& table, const std::string& name) const override;
  std::string rowIdentity(const TableInfo& table) const override;
  std::string parameter(int n) const override;
  std::string literalParameter(int n, bool decimal) const override;
  bool literalsAsParameters() const override { return true; }
  // SQLite reads the tables of a CROSS JOIN in the written order, and a
  // table NOT INDEXED whole: without statistics it would look up the
  // practice's large table by an index, once for each row of a small one
  // or for a range of its conditions, instead of reading it once.
  std::string innerJoin() const override { return "CROSS"; }
  std::string readWhole() const override { return " NOT INDEXED"; }
  bool isKeyword(std::string_view word) const override;
};

}  // namespace tu::db::sqlite
