// A tiny ODBC driver for the tests, which says it is Access (SQL_DBMS_NAME
// "ACCESS", or what TARIFUPDATE_RECORDER_DBMS says), fails its connection
// as TARIFUPDATE_RECORDER_FAIL_CONNECT says, and records what reaches it: every statement text with its
// bound parameters, the connection string, each positioned update. It
// answers from a file instead of a database: the tables with their columns
// and keys, and the rows a "SELECT * FROM <table>" gives (whatever its
// WHERE); a statement that changes rows changes one.
//
// The directory named by TARIFUPDATE_RECORDER holds both files:
//   schema.txt  lines "table|<table>|<column>|<type>", "key|<table>|<column>"
//               and "row|<table>|<value>|<value>|..." ("NULL" for null)
//   record.txt  one line per call that reached the driver (appended):
//               "connect <string>", "exec <sql>" followed by
//               " [<n>:<SQL type>:<text>]" per parameter, "update <table> row
//               <n>: <column>=<text> ...", "commit", "rollback"
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/recording_driver/driver_text.h"

namespace {

using namespace tu::test::driver;
using Field = std::optional<std::string>;

// Changes ASCII letters alone, so the length in bytes stays the same, which TableOf relies on.
// Umlauts are left as they are: a table name has to match schema.txt in their case.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Asks the environment anew at each call; without the variable both files are looked for in the
// current directory.
std::string Directory() {
  const char* dir = std::getenv("TARIFUPDATE_RECORDER");
  return dir ? dir : ".";
}

// Opens and closes the file for each line, so a test can read the record while the program runs,
// and lines written before it is killed remain. Line breaks inside a statement become "\n" in two
// characters, which keeps one call on one line.
void Record(const std::string& line) {
  std::ofstream out(Directory() + "/record.txt", std::ios::app | std::ios::binary);
  std::string escaped;
  for (char c : line) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  out << escaped << "\n";
}

// The values of a row follow the order of the columns. A row may be shorter than the column list;
// SQLGetData then gives null for the rest.
struct Table {
  std::string name;
  std::vector<std::pair<std::string, std::string>> columns;  // name, type
  std::vector<std::string> key;
  std::vector<std::vector<Field>> rows;
};

// Reads the file afresh on each call, with no cache. The first line that names a table creates it,
// whatever its kind, so keys and rows may stand before the columns.
std::vector<Table> ReadSchema() {
  std::vector<Table> tables;
  std::ifstream in(Directory() + "/schema.txt");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> parts;
    std::stringstream fields(line);
    // A "|" cannot be part of a value, as there is no escape for it. An empty value at the end of
    // a line yields no part and so leaves the row one value short.
    for (std::string part; std::getline(fields, part, '|');) parts.push_back(part);
    if (parts.size() < 3) continue;
    // The pointer is good for this one line of the file: a later push_back may move the tables in
    // memory.
    Table* table = nullptr;
    for (Table& t : tables) {
      if (Upper(t.name) == Upper(parts[1])) table = &t;
    }
    if (!table) {
      tables.push_back(Table{parts[1], {}, {}, {}});
      table = &tables.back();
    }
    if (parts[0] == "table" && parts.size() >= 4) table->columns.emplace_back(parts[2], parts[3]);
    if (parts[0] == "key") table->key.push_back(parts[2]);
    if (parts[0] == "row") {
      std::vector<Field> row;
      // The values start at the third part. The text NULL cannot be given as a string, because it
      // stands for null here.
      for (size_t i = 2; i < parts.size(); ++i) row.push_back(parts[i] == "NULL" ? Field() : Field(parts[i]));
      table->rows.push_back(row);
    }
  }
  return tables;
}

// Unlisted type names count as text. The result describes a column to the caller; the data itself
// is delivered as text whatever the type.
SQLSMALLINT SqlTypeOf(const std::string& type) {
  const std::string upper = Upper(type);
  if (upper == "CURRENCY") return SQL_DECIMAL;
  if (upper == "DATETIME" || upper == "DATE") return SQL_TYPE_TIMESTAMP;
  if (upper == "BIT" || upper == "YESNO") return SQL_BIT;
  if (upper == "SMALLINT" || upper == "INTEGER") return SQL_INTEGER;
  return SQL_WVARCHAR;
}

struct Env {
  int unused = 0;
};

// Remembers the mode just to report it back. Statements and SQLEndTran do not look at it.
struct Dbc {
  bool autocommit = true;
};

struct Stmt {
  Dbc* dbc;
  std::map<SQLUSMALLINT, Binding> params, columns;
  std::vector<std::pair<std::string, SQLSMALLINT>> resultColumns;
  std::vector<std::vector<Field>> rows;
  std::string table;  // of the rows
  long current = -1;
  SQLLEN changed = -1;
  std::map<SQLUSMALLINT, size_t> offsets;  // of SQLGetData, per column
  int descriptors[4] = {};
  std::string prepared;  // by SQLPrepareW
};

// Starts a new result or, with empty lists, drops the old one. Bindings, table name and SQLGetData
// offsets are left alone; the fetch calls clear the offsets.
void SetResult(Stmt* stmt, std::vector<std::pair<std::string, SQLSMALLINT>> columns,
               std::vector<std::vector<Field>> rows) {
  stmt->resultColumns = std::move(columns);
  stmt->rows = std::move(rows);
  stmt->current = -1;
  stmt->changed = -1;
}

// The table after FROM in a "SELECT * FROM <table>", brackets undone.
std::string TableOf(const std::string& sql) {
  // The search runs on the upper-case copy and the cut on the original, so the name keeps its
  // spelling. An empty result tells SQLExecDirectW to treat the statement as one that changes
  // rows.
  const std::string upper = Upper(sql);
  const size_t from = upper.find(" FROM ");
  if (upper.rfind("SELECT", 0) != 0 || from == std::string::npos) return "";
  // Skips the 6 characters of " FROM ". Both "FROM [Tarife] WHERE" and "FROM Tarife;" give Tarife.
  size_t start = from + 6;
  while (start < sql.size() && sql[start] == ' ') ++start;
  if (start < sql.size() && sql[start] == '[') {
    const size_t end = sql.find(']', start);
    return sql.substr(start + 1, end - start - 1);
  }
  const size_t end = sql.find_first_of(" ;", start);
  return sql.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A failure the driver is told to report (TARIFUPDATE_RECORDER_FAIL_CONNECT:
// "<SQLSTATE>|<native error>|<message>") and hands out from SQLGetDiagRecW.
struct Diagnostic {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
};
Diagnostic lastDiagnostic;
bool diagnosticSet = false;

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* out) {
  switch (type) {
    case SQL_HANDLE_ENV:
      *out = new Env;
      return SQL_SUCCESS;
    case SQL_HANDLE_DBC:
      *out = new Dbc;
      return SQL_SUCCESS;
    case SQL_HANDLE_STMT:
      *out = new Stmt{static_cast<Dbc*>(parent), {}, {}, {}, {}, {}, -1, -1, {}, {}, {}};
      return SQL_SUCCESS;
  }
  return SQL_ERROR;
}

// The type must be the one the handle was allocated with, since it decides which destructor runs.
// Freeing a connection does not free its statements.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  if (type == SQL_HANDLE_ENV) delete static_cast<Env*>(handle);
  if (type == SQL_HANDLE_DBC) delete static_cast<Dbc*>(handle);
  if (type == SQL_HANDLE_STMT) delete static_cast<Stmt*>(handle);
  return SQL_SUCCESS;
}

// The three options are independent. SQL_CLOSE drops the rows but keeps the parameters, so a
// statement can be run again with the same bindings.
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (option == SQL_UNBIND) stmt->columns.clear();
  if (option == SQL_RESET_PARAMS) stmt->params.clear();
  if (option == SQL_CLOSE) SetResult(stmt, {}, {});
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle) { return SQLFreeStmt(handle, SQL_CLOSE); }

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
// Reports ODBC 3 whatever was set, because SQLSetEnvAttr above keeps nothing.
SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  if (value) *static_cast<SQLINTEGER*>(value) = SQL_OV_ODBC3;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out,
                                    SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT) {
  const std::string text = Narrow(in, inLength);
  Record("connect " + text);
  diagnosticSet = false;
  if (const char* fail = std::getenv("TARIFUPDATE_RECORDER_FAIL_CONNECT")) {
    const std::string spec = fail;
    const size_t first = spec.find('|'), second = spec.find('|', first + 1);
    lastDiagnostic = {spec.substr(0, first), std::atoi(spec.substr(first + 1, second - first - 1).c_str()),
                      spec.substr(second + 1)};
    diagnosticSet = true;
    return SQL_ERROR;
  }
  if (out && outMax > 0) {
    const std::basic_string<SQLWCHAR> wide = Widen(text);
    const size_t count = std::min(wide.size(), static_cast<size_t>(outMax - 1));
    std::memcpy(out, wide.data(), count * sizeof(SQLWCHAR));
    out[count] = 0;
  }
  if (outLength) *outLength = static_cast<SQLSMALLINT>(Widen(text).size());
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT max, SQLSMALLINT* length) {
  std::string text;
  switch (info) {
    case SQL_DBMS_NAME:
      text = std::getenv("TARIFUPDATE_RECORDER_DBMS") ? std::getenv("TARIFUPDATE_RECORDER_DBMS") : "ACCESS";
      break;
    case SQL_DBMS_VER:
      text = "04.00.0000";
      break;
    case SQL_DRIVER_ODBC_VER:
      text = "03.80";
      break;
    case SQL_DRIVER_NAME:
      text = "recording_driver.so";
      break;
    case SQL_TXN_CAPABLE:
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: {
      // What TARIFUPDATE_RECORDER_TXN says for transactions (else all of
      // them), cursors kept.
      const char* txn = std::getenv("TARIFUPDATE_RECORDER_TXN");
      const SQLUSMALLINT answer = info != SQL_TXN_CAPABLE ? SQL_CB_PRESERVE
                                  : txn                   ? static_cast<SQLUSMALLINT>(std::atoi(txn))
                                                          : SQL_TC_ALL;
      if (value) *static_cast<SQLUSMALLINT*>(value) = answer;
      if (length) *length = sizeof answer;
      return SQL_SUCCESS;
    }
    default:
      // Numeric information: none of it matters to the tests.
      if (value && max >= static_cast<SQLSMALLINT>(sizeof(SQLUINTEGER))) *static_cast<SQLUINTEGER*>(value) = 0;
      if (length) *length = sizeof(SQLUINTEGER);
      return SQL_SUCCESS;
  }
  size_t offset = 0;
  SQLLEN bytes = 0;
  ReturnText(text, value, max, &bytes, offset);
  if (length) *length = static_cast<SQLSMALLINT>(bytes);
  return SQL_SUCCESS;
}

// The mode travels in the pointer argument itself and not in memory it points to, hence the cast.
SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  if (attribute == SQL_ATTR_AUTOCOMMIT)
    static_cast<Dbc*>(handle)->autocommit = reinterpret_cast<SQLULEN>(value) == SQL_AUTOCOMMIT_ON;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                     SQLINTEGER*) {
  if (!value) return SQL_SUCCESS;
  if (attribute == SQL_ATTR_AUTOCOMMIT) {
    *static_cast<SQLUINTEGER*>(value) = static_cast<Dbc*>(handle)->autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  } else {
    *static_cast<SQLUINTEGER*>(value) = 0;  // SQL_CD_FALSE for a connection's death, among others
  }
  return SQL_SUCCESS;
}

// There is nothing to undo, since changes are recorded and not carried out. The record shows in
// which order the program ended its transactions.
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT completion) {
  Record(completion == SQL_COMMIT ? "commit" : "rollback");
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }

// Driver managers ask for the four descriptor handles of a statement and need addresses that
// differ. Other attributes read as 0, even after SQLSetStmtAttrW accepted a value.
SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (!value) return SQL_SUCCESS;
  switch (attribute) {
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC:
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC:
      *static_cast<SQLPOINTER*>(value) = &stmt->descriptors[attribute - SQL_ATTR_APP_ROW_DESC];
      return SQL_SUCCESS;
  }
  *static_cast<SQLULEN*>(value) = 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT, SQLSMALLINT cType,
                                   SQLSMALLINT sqlType, SQLULEN, SQLSMALLINT, SQLPOINTER value, SQLLEN,
                                   SQLLEN* length) {
  // Binding the same number again replaces the earlier entry.
  static_cast<Stmt*>(handle)->params[number] = Binding{cType, sqlType, value, length};
  return SQL_SUCCESS;
}

SQLRETURN Execute(Stmt* stmt, const std::string& sql);

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
  return Execute(static_cast<Stmt*>(handle), Narrow(text, length));
}

// A prepared statement runs as SQLExecDirectW would run its text.
SQLRETURN SQL_API SQLPrepareW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
  static_cast<Stmt*>(handle)->prepared = Narrow(text, length);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT handle) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  return Execute(stmt, stmt->prepared);
}

SQLRETURN Execute(Stmt* stmt, const std::string& sql) {
  std::string line = "exec " + sql;
  for (const auto& [number, binding] : stmt->params)
    line += " [" + std::to_string(number) + ":" + std::to_string(binding.sqlType) + ":" + TextOfBinding(binding) + "]";
  Record(line);
  SetResult(stmt, {}, {});
  stmt->table = TableOf(sql);
  if (!stmt->table.empty()) {
    for (const Table& table : ReadSchema()) {
      if (Upper(table.name) != Upper(stmt->table)) continue;
      std::vector<std::pair<std::string, SQLSMALLINT>> columns;
      for (const auto& [name, type] : table.columns) columns.emplace_back(name, SqlTypeOf(type));
      SetResult(stmt, columns, table.rows);
    }
  } else {
    stmt->changed = 1;
  }
  return SQL_SUCCESS;
}

// 0 after a statement that changes rows, which is how a caller can tell that there is nothing to
// fetch.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
  *count = static_cast<SQLSMALLINT>(static_cast<Stmt*>(handle)->resultColumns.size());
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN* count) {
  *count = static_cast<Stmt*>(handle)->changed;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT) { return SQL_NO_DATA; }

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT max,
                                  SQLSMALLINT* length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                  SQLSMALLINT* nullable) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  // Columns count from 1. The unsigned number is checked before 1 is taken off.
  if (column < 1 || column > stmt->resultColumns.size()) return SQL_ERROR;
  const auto& [columnName, sqlType] = stmt->resultColumns[column - 1];
  size_t offset = 0;
  SQLLEN bytes = 0;
  // This call measures the name in characters, ReturnText in bytes: hence times 2 on the way in
  // and halved on the way out.
  ReturnText(columnName, name, static_cast<SQLLEN>(max) * 2, &bytes, offset);
  if (length) *length = static_cast<SQLSMALLINT>(bytes / 2);
  if (type) *type = sqlType;
  if (size) *size = 255;
  if (digits) *digits = 0;
  if (nullable) *nullable = SQL_NULLABLE;
  return SQL_SUCCESS;
}

// Clearing the offsets makes SQLGetData start at the beginning of each value in the new row. At
// the end the position stays on the last row.
SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  stmt->offsets.clear();
  if (stmt->current + 1 >= static_cast<long>(stmt->rows.size())) return SQL_NO_DATA;
  ++stmt->current;
  return SQL_SUCCESS;
}

// Supports the next row and an absolute row counted from 1. Any other orientation, or a row
// outside 1 to the row count, gives SQL_NO_DATA and leaves the position as it was.
SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN offset) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (orientation == SQL_FETCH_NEXT) return SQLFetch(handle);
  if (orientation != SQL_FETCH_ABSOLUTE || offset < 1 || offset > static_cast<SQLLEN>(stmt->rows.size()))
    return SQL_NO_DATA;
  stmt->current = static_cast<long>(offset - 1);
  stmt->offsets.clear();
  return SQL_SUCCESS;
}

// Needs a fetched row. The requested C type is ignored and UTF-16 text is delivered, so the caller
// has to ask for wide characters.
SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT, SQLPOINTER value, SQLLEN max,
                             SQLLEN* length) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (stmt->current < 0 || column < 1 || column > stmt->resultColumns.size()) return SQL_ERROR;
  const std::vector<Field>& row = stmt->rows[static_cast<size_t>(stmt->current)];
  const Field field = column <= row.size() ? row[column - 1] : Field();
  if (!field) {
    if (length) *length = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  // The map creates the offset as 0 on the first read of a column; repeated calls then fetch a
  // long value piece by piece.
  return ReturnText(*field, value, max, length, stmt->offsets[column]);
}

// SQLFetch does not fill these buffers. They serve as the source of the new values in SQLSetPos.
SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN,
                             SQLLEN* length) {
  static_cast<Stmt*>(handle)->columns[column] = Binding{cType, 0, value, length};
  return SQL_SUCCESS;
}

// Handles an update of the current row and refuses other operations. The row in memory keeps its
// old values; a test sees the change in the record, for example "update Tarife row 1:
// KassePreis=12.5".
SQLRETURN SQL_API SQLSetPos(SQLHSTMT handle, SQLSETPOSIROW, SQLUSMALLINT operation, SQLUSMALLINT) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (operation != SQL_UPDATE || stmt->current < 0) return SQL_ERROR;
  std::string line = "update " + stmt->table + " row " + std::to_string(stmt->current + 1) + ":";
  for (const auto& [number, binding] : stmt->columns) {
    // The caller marks columns it does not want to change with SQL_COLUMN_IGNORE, so the record
    // lists just those it does.
    if (!binding.length || *binding.length == SQL_COLUMN_IGNORE) continue;
    line += " " + stmt->resultColumns.at(number - 1).first + "=" + TextOfBinding(binding);
  }
  Record(line);
  return SQL_SUCCESS;
}

// The catalog functions answer from schema.txt.
SQLRETURN SQL_API SQLTablesW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                             SQLWCHAR*, SQLSMALLINT) {
  std::vector<std::vector<Field>> rows;
  // Lists all tables without regard to the filters. The five values must stay in the order of the
  // column names below.
  for (const Table& table : ReadSchema()) rows.push_back({Field(), Field(), table.name, std::string("TABLE"), Field()});
  SetResult(static_cast<Stmt*>(handle),
            {{"TABLE_CAT", SQL_WVARCHAR}, {"TABLE_SCHEM", SQL_WVARCHAR}, {"TABLE_NAME", SQL_WVARCHAR},
             {"TABLE_TYPE", SQL_WVARCHAR}, {"REMARKS", SQL_WVARCHAR}},
            rows);
  return SQL_SUCCESS;
}

// Compares the whole name without regard to ASCII case and does not treat % or _ as wildcards. A
// null name matches no table.
SQLRETURN SQL_API SQLColumnsW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR* name,
                              SQLSMALLINT length, SQLWCHAR*, SQLSMALLINT) {
  std::vector<std::vector<Field>> rows;
  const std::string wanted = Upper(Narrow(name, length));
  for (const Table& table : ReadSchema()) {
    if (Upper(table.name) != wanted) continue;
    for (const auto& [column, type] : table.columns)
      rows.push_back({Field(), Field(), table.name, column, std::to_string(SqlTypeOf(type)), type});
  }
  SetResult(static_cast<Stmt*>(handle),
            {{"TABLE_CAT", SQL_WVARCHAR}, {"TABLE_SCHEM", SQL_WVARCHAR}, {"TABLE_NAME", SQL_WVARCHAR},
             {"COLUMN_NAME", SQL_WVARCHAR}, {"DATA_TYPE", SQL_SMALLINT}, {"TYPE_NAME", SQL_WVARCHAR}},
            rows);
  return SQL_SUCCESS;
}

// Answers with an empty result instead of an error: the tables have no indexes to report.
SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                 SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT) {
  SetResult(static_cast<Stmt*>(handle), {{"TABLE_CAT", SQL_WVARCHAR}}, {});
  return SQL_SUCCESS;
}

// Gives the "key" columns of the table in the order of schema.txt. A table without such lines
// yields no rows, so the caller learns of no key.
SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT handle, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                     SQLWCHAR* name, SQLSMALLINT length, SQLUSMALLINT, SQLUSMALLINT) {
  std::vector<std::vector<Field>> rows;
  const std::string wanted = Upper(Narrow(name, length));
  for (const Table& table : ReadSchema()) {
    if (Upper(table.name) != wanted) continue;
    for (const std::string& column : table.key) rows.push_back({std::string("2"), column});
  }
  SetResult(static_cast<Stmt*>(handle), {{"SCOPE", SQL_SMALLINT}, {"COLUMN_NAME", SQL_WVARCHAR}}, rows);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE, SQLSMALLINT record, SQLWCHAR* state, SQLINTEGER* native,
                                 SQLWCHAR* message, SQLSMALLINT max, SQLSMALLINT* length) {
  if (type != SQL_HANDLE_DBC || record != 1 || !diagnosticSet) return SQL_NO_DATA;
  size_t offset = 0;
  SQLLEN bytes = 0;
  ReturnText(lastDiagnostic.state, state, 12, &bytes, offset);
  if (native) *native = lastDiagnostic.native;
  offset = 0;
  ReturnText(lastDiagnostic.message, message, static_cast<SQLLEN>(max) * 2, &bytes, offset);
  if (length) *length = static_cast<SQLSMALLINT>(bytes / 2);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLSMALLINT,
                                   SQLSMALLINT*) {
  return SQL_NO_DATA;
}

}  // extern "C"
