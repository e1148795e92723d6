// Translation of the Jet SQL that the import writes into SQLite statements.
//
// The practice program's statements are Jet SQL: names compared without
// regard to case (also Ä, Ö, Ü), IIf, DateSerial, UCASE, ISNULL(x), LIKE with
// * and ?, SELECT ... INTO, CREATE INDEX with names per table, and money
// columns that round every value written to four decimals. The translator
// resolves every name against the database's schema, emits the exact name
// quoted, and rewrites the Jet constructs into SQLite plus the functions that
// the engine registers on each connection (the kFunction* names below).
//
// Pure text work: no database access, so it can be tested on its own. One
// pass over the tokens; cost is linear in the statement's length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tu::db {

// ---- Tokens ---------------------------------------------------------------

enum class TokenKind {
  name,       // identifier as written: letters (also UTF-8), digits, "_"
  bracketed,  // [name]; text is the name without the brackets
  string,     // 'text' or Jet's "text"; text is the value, quotes undone
  number,     // 12, 13.7603, .5, 1e3
  parameter,  // ?
  symbol,     // operators and punctuation: ( ) , . = <> <= >= + - * / ; ...
};

struct Token {
  TokenKind kind;
  std::string text;
  size_t begin = 0;  // byte range in the statement
  size_t end = 0;
};

// Splits a Jet statement into tokens. Throws tu::Error kDatabaseFailed for
// an unterminated string or [name].
std::vector<Token> TokenizeJet(std::string_view sql);

// "name" with embedded double quotes doubled: an SQLite identifier.
std::string QuoteName(std::string_view name);

// ---- Schema ---------------------------------------------------------------

// How a column's declared type stores values (see the storage rules of the
// practice databases).
enum class ColumnKind { money, date, boolean, integer, real, text, other };
ColumnKind KindOfDeclaredType(std::string_view declaredType);

struct ColumnInfo {
  std::string name;
  std::string declaredType;
  ColumnKind kind = ColumnKind::other;
};

struct TableInfo {
  std::string name;
  std::vector<ColumnInfo> columns;
  std::vector<std::string> indexes;  // names of the table's indexes, as stored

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

// ---- Translation ----------------------------------------------------------

// SQL functions the engine registers for the translated statements.
inline constexpr const char* kFunctionIsNull = "jet_isnull";          // (x) -> 1 or 0
inline constexpr const char* kFunctionDateSerial = "jet_dateserial";  // (y, m, d) -> 'yyyy-mm-dd'
inline constexpr const char* kFunctionUpperCase = "jet_ucase";        // (text) -> upper case
inline constexpr const char* kFunctionCurrency = "jet_currency";      // (x) -> rounded to 4 decimals

struct JetStatement {
  // SQLite statements to run in order; more than one only where a Jet
  // statement needs several, and then they must succeed or fail together.
  std::vector<std::string> statements;
  // The statement changes tables, columns or indexes: the schema must be
  // read again afterwards.
  bool changesSchema = false;
};

// Translates one Jet statement (a trailing ";" is allowed, a second statement
// is not). Throws tu::Error kDatabaseFailed for what Jet itself rejects: an
// index name the table already has, SELECT ... INTO an existing table,
// DROP INDEX of an index the table does not have, text after the statement.
JetStatement TranslateJet(std::string_view sql, const Schema& schema);

struct JetQuery {
  std::string sql;         // "SELECT rowid, * FROM "<table>" ..." for SQLite
  const TableInfo* table;  // the table of the query, in `schema`
};

// Translates the text of an updatable result set: "SELECT * FROM <table>"
// with optional WHERE and ORDER BY. The first result column of the SQLite
// statement is the row's rowid. Throws tu::Error kDatabaseFailed for any
// other form or an unknown table.
JetQuery TranslateJetQuery(std::string_view sql, const Schema& schema);

// ---- Jet semantics shared with the engine's SQL functions -----------------

// Jet's LIKE: "*" any run of characters, "?" one character, "#" one digit,
// "[abc]", "[a-z]", "[!a-z]" one character of (not of) a set; everything
// else stands for itself. Without regard to case, by tu::UpperCase.
bool JetLike(std::string_view pattern, std::string_view text);

// The value a money column stores for `units` ten-thousandths: an integer
// when whole, else the real number of currency units.
struct CurrencyStorage {
  bool whole;
  int64_t integer;
  double real;
};
CurrencyStorage StoreCurrency(int64_t units);

}  // namespace tu::db
