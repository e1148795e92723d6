// An ODBC driver for the tests that says it is Access and carries out what
// it receives: Jet SQL, with "?" parameters of the types the Access engine
// binds (text, SQL_NUMERIC as text, SQL_C_SLONG, SQL_C_BIT,
// SQL_C_TYPE_TIMESTAMP), written back in as literals and translated by the
// program's own Jet translation onto the SQLite file behind the Access
// file's stub (stub.h). It keeps a keyset cursor for SQLSetPos positioned
// updates (by rowid), transactions (autocommit off, SQLEndTran), the exclusive
// open of Exclusive=1, and reports as the Access driver does: a database
// that another program holds as HY000 with native error -1032, a missing
// file as -1811, a missing table as 42S02 with its name quoted.
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/jet/token_text.h"
#include "db/jet/tokenizer.h"
#include "db/jet/translator.h"
#include "db/sqlite/connection.h"
#include "db/sqlite/functions.h"
#include "tests/jet_driver/stub.h"
#include "tests/recording_driver/driver_text.h"

namespace {

using namespace tu::test::driver;
using Field = std::optional<std::string>;

struct Diagnostic {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
};

// A failure of the driver's own, with the state and native error of the
// Access driver.
struct Failure {
  Diagnostic diagnostic;
};

struct Stmt;

struct Dbc {
  std::unique_ptr<tu::db::sqlite::Connection> sqlite;
  bool autocommit = true;
  std::optional<Diagnostic> diagnostic;
  // Its statements: a disconnect frees those still allocated, as ODBC says.
  std::set<Stmt*> statements;
};

struct Column {
  std::string name;
  SQLSMALLINT sqlType;
};

struct Stmt {
  Dbc* dbc;
  std::map<SQLUSMALLINT, Binding> params, columns;
  std::string prepared;
  std::string table;  // of a result set's rows
  std::vector<Column> resultColumns;
  std::vector<std::vector<Field>> rows;
  std::vector<int64_t> rowids;
  long current = -1;
  SQLLEN changed = -1;
  std::map<SQLUSMALLINT, size_t> offsets;
  int descriptors[4] = {};
  std::optional<Diagnostic> diagnostic;
};

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Quoted(const std::string& text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  return out + quote;
}

SQLSMALLINT SqlTypeOf(const char* declared) {
  const std::string upper = Upper(declared ? declared : "");
  if (upper == "CURRENCY") return SQL_NUMERIC;
  if (upper == "DATETIME" || upper == "DATE") return SQL_TYPE_TIMESTAMP;
  if (upper == "BIT" || upper == "YESNO" || upper == "BOOLEAN") return SQL_BIT;
  if (upper == "SMALLINT" || upper == "INTEGER" || upper == "LONG" || upper == "COUNTER") return SQL_INTEGER;
  if (upper == "DOUBLE" || upper == "REAL" || upper == "FLOAT") return SQL_DOUBLE;
  return SQL_WVARCHAR;
}

// The Jet literal of a bound parameter: text and timestamps quoted, the
// rest as their text.
std::string LiteralOf(const Binding& binding) {
  const std::string text = TextOfBinding(binding);
  if (!binding.length || *binding.length == SQL_NULL_DATA) return "NULL";
  switch (binding.sqlType) {
    case SQL_WVARCHAR:
    case SQL_WCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_VARCHAR:
    case SQL_CHAR:
    case SQL_TYPE_TIMESTAMP:
      return Quoted(text, '\'');
  }
  return text;
}

// `sql` with each "?" replaced by the literal of its parameter.
std::string WithLiterals(const std::string& sql, const std::map<SQLUSMALLINT, Binding>& params) {
  std::string out;
  size_t copied = 0;
  SQLUSMALLINT next = 1;
  for (const tu::db::Token& token : tu::db::TokenizeJet(sql)) {
    if (token.kind != tu::db::TokenKind::parameter) continue;
    const auto found = params.find(next++);
    if (found == params.end()) throw Failure{{"07002", -3010, "Zu wenige Parameter."}};
    out += sql.substr(copied, token.begin - copied) + LiteralOf(found->second);
    copied = token.end;
  }
  return out + sql.substr(copied);
}

// The Access driver's report of a failure of the program's own code.
Diagnostic DiagnosticOf(const tu::Error& error) {
  switch (error.kind()) {
    case tu::ErrorKind::kMissingTable:
      return {"42S02", -1305, "Das Datenbankmodul findet die Tabelle '" + error.object() + "' nicht."};
    case tu::ErrorKind::kMissingColumn:
      return {"42S22", -1304, "Das Datenbankmodul findet das Feld '" + error.object() + "' nicht."};
    case tu::ErrorKind::kLockedByOther:
      return {"HY000", -1104, "Datei konnte nicht gesperrt werden: " + error.description()};
    default:
      break;
  }
  if (error.number() == tu::kDatabaseConstraint) return {"23000", -1605, error.description()};
  return {"HY000", -1000 - error.number() % 1000, error.description()};
}

void SetResult(Stmt* stmt, std::vector<Column> columns, std::vector<std::vector<Field>> rows,
               std::vector<int64_t> rowids = {}) {
  stmt->resultColumns = std::move(columns);
  stmt->rows = std::move(rows);
  stmt->rowids = std::move(rowids);
  stmt->current = -1;
  stmt->changed = -1;
  stmt->offsets.clear();
}

// The rows of `sql` on `db`, its first `hidden` columns (the rowid) kept
// apart.
void Query(Stmt* stmt, tu::db::sqlite::Connection& c, const std::string& sql, int hidden,
           const std::vector<std::string>& binds = {}) {
  sqlite3_stmt* query = nullptr;
  if (const int rc = sqlite3_prepare_v2(c.db, sql.c_str(), -1, &query, nullptr); rc != SQLITE_OK) throw c.errorOf(rc, sql);
  for (size_t i = 0; i < binds.size(); ++i)
    sqlite3_bind_text(query, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
  std::vector<Column> columns;
  for (int i = hidden; i < sqlite3_column_count(query); ++i)
    columns.push_back({sqlite3_column_name(query, i), SqlTypeOf(sqlite3_column_decltype(query, i))});
  std::vector<std::vector<Field>> rows;
  std::vector<int64_t> rowids;
  int rc;
  while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
    if (hidden) rowids.push_back(sqlite3_column_int64(query, 0));
    std::vector<Field>& row = rows.emplace_back();
    for (int i = hidden; i < sqlite3_column_count(query); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, i));
      row.push_back(text ? Field(text) : Field());
    }
  }
  const tu::Error error = c.errorOf(rc, sql);
  sqlite3_finalize(query);
  if (rc != SQLITE_DONE) throw error;
  SetResult(stmt, std::move(columns), std::move(rows), std::move(rowids));
}

// Runs `body`, turning what it throws into the statement's or connection's
// diagnostic.
template <typename Body>
SQLRETURN Guarded(std::optional<Diagnostic>& diagnostic, Body body) {
  diagnostic.reset();
  try {
    body();
    return SQL_SUCCESS;
  } catch (const Failure& failure) {
    diagnostic = failure.diagnostic;
  } catch (const tu::Error& error) {
    diagnostic = DiagnosticOf(error);
  }
  return SQL_ERROR;
}

SQLRETURN Execute(Stmt* stmt, const std::string& sql) {
  return Guarded(stmt->diagnostic, [&] {
    tu::db::sqlite::Connection& c = *stmt->dbc->sqlite;
    const std::string jet = WithLiterals(sql, stmt->params);
    SetResult(stmt, {}, {});
    if (!stmt->dbc->autocommit && sqlite3_get_autocommit(c.db)) c.run("BEGIN");
    const tu::db::TokenText tokens(jet);
    const bool query = tokens.isKeyword(0, "SELECT") && tokens.findAtTopLevel("INTO", 1) == tu::db::TokenText::npos;
    if (query && tokens.isSymbol(1, "*")) {
      // An updatable result set: its rows with their rowids.
      const tu::db::JetQuery translated = tu::db::TranslateJetQuery(jet, c.currentSchema(), c.dialect);
      Query(stmt, c, translated.sql, 1);
      stmt->table = translated.table->name;
      return;
    }
    tu::db::JetStatement translated = tu::db::TranslateJet(jet, c.currentSchema(), c.dialect);
    if (query && translated.statements.size() == 1 && !translated.changesSchema) {
      Query(stmt, c, translated.statements.front(), 0);
      return;
    }
    stmt->changed = c.runAll(translated.statements, jet);
    if (translated.changesSchema) c.schemaLoaded = false;
  });
}

// The connection string's DBQ, braces undone.
std::string DatabaseOf(const std::string& connection) {
  const size_t at = Upper(connection).find("DBQ=");
  if (at == std::string::npos) return "";
  size_t i = at + 4;
  if (i >= connection.size() || connection[i] != '{') return connection.substr(i, connection.find(';', i) - i);
  std::string value;
  for (++i; i < connection.size(); ++i) {
    if (connection[i] == '}') {
      if (i + 1 < connection.size() && connection[i + 1] == '}') {
        value += '}';
        ++i;
        continue;
      }
      break;
    }
    value += connection[i];
  }
  return value;
}

void Connect(Dbc* dbc, const std::string& connection) {
  const std::string path = DatabaseOf(connection);
  if (!std::ifstream(path)) throw Failure{{"HY000", -1811, "Die Datei '" + path + "' wurde nicht gefunden."}};
  const std::optional<std::string> data = tu::test::jet::DataOf(path);
  if (!data) throw Failure{{"HY000", -1206, "Nicht erkanntes Datenbankformat '" + path + "'."}};
  auto c = std::make_unique<tu::db::sqlite::Connection>();
  if (sqlite3_open_v2(data->c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    throw Failure{{"HY000", -1811, "Die Datei '" + path + "' wurde nicht gefunden."}};
  tu::db::sqlite::RegisterJetFunctions(c->db);
  c->run("PRAGMA foreign_keys = ON", "");
  // Exclusive=1: the strongest lock now, kept until the connection closes.
  c->run("PRAGMA locking_mode = EXCLUSIVE", "");
  if (sqlite3_exec(c->db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw Failure{{"HY000", -1032,
                   "Die Datei '" + path + "' kann nicht geöffnet werden. Sie wird bereits exklusiv von einem "
                   "anderen Benutzer verwendet, oder Sie brauchen die Berechtigung, ihre Daten anzuzeigen."}};
  }
  dbc->sqlite = std::move(c);
}

SQLRETURN Catalog(Stmt* stmt, const std::vector<std::string>& names, const std::string& sql,
                  const std::vector<std::string>& binds) {
  return Guarded(stmt->diagnostic, [&] {
    Query(stmt, *stmt->dbc->sqlite, sql, 0, binds);
    for (size_t i = 0; i < names.size() && i < stmt->resultColumns.size(); ++i) stmt->resultColumns[i].name = names[i];
  });
}

void FreeStatements(Dbc* dbc) {
  for (Stmt* stmt : dbc->statements) delete stmt;
  dbc->statements.clear();
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* out) {
  switch (type) {
    case SQL_HANDLE_ENV:
      *out = new int(0);
      return SQL_SUCCESS;
    case SQL_HANDLE_DBC:
      *out = new Dbc;
      return SQL_SUCCESS;
    case SQL_HANDLE_STMT:
      *out = new Stmt{static_cast<Dbc*>(parent), {}, {}, {}, {}, {}, {}, {}, -1, -1, {}, {}, {}};
      static_cast<Dbc*>(parent)->statements.insert(static_cast<Stmt*>(*out));
      return SQL_SUCCESS;
  }
  return SQL_ERROR;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  if (type == SQL_HANDLE_ENV) delete static_cast<int*>(handle);
  if (type == SQL_HANDLE_DBC) {
    FreeStatements(static_cast<Dbc*>(handle));
    delete static_cast<Dbc*>(handle);
  }
  if (type == SQL_HANDLE_STMT) {
    Stmt* stmt = static_cast<Stmt*>(handle);
    stmt->dbc->statements.erase(stmt);
    delete stmt;
  }
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (option == SQL_UNBIND) stmt->columns.clear();
  if (option == SQL_RESET_PARAMS) stmt->params.clear();
  if (option == SQL_CLOSE) SetResult(stmt, {}, {});
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle) { return SQLFreeStmt(handle, SQL_CLOSE); }
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  if (value) *static_cast<SQLINTEGER*>(value) = SQL_OV_ODBC3;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND, SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out,
                                    SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT) {
  Dbc* dbc = static_cast<Dbc*>(handle);
  const std::string text = Narrow(in, inLength);
  const SQLRETURN rc = Guarded(dbc->diagnostic, [&] { Connect(dbc, text); });
  if (rc != SQL_SUCCESS) return rc;
  size_t offset = 0;
  SQLLEN bytes = 0;
  ReturnText(text, out, static_cast<SQLLEN>(outMax) * 2, &bytes, offset);
  if (outLength) *outLength = static_cast<SQLSMALLINT>(bytes / 2);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle) {
  FreeStatements(static_cast<Dbc*>(handle));
  static_cast<Dbc*>(handle)->sqlite.reset();  // rolls back what is open
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT max, SQLSMALLINT* length) {
  std::string text;
  switch (info) {
    case SQL_DBMS_NAME:
      text = "ACCESS";
      break;
    case SQL_DBMS_VER:
      text = "04.00.0000";
      break;
    case SQL_DRIVER_ODBC_VER:
      text = "03.80";
      break;
    case SQL_DRIVER_NAME:
      text = "jet_driver.so";
      break;
    default: {
      const SQLUSMALLINT number = info == SQL_TXN_CAPABLE ? SQL_TC_ALL : SQL_CB_PRESERVE;
      if (value) *static_cast<SQLUSMALLINT*>(value) = number;
      if (length) *length = sizeof number;
      return SQL_SUCCESS;
    }
  }
  size_t offset = 0;
  SQLLEN bytes = 0;
  ReturnText(text, value, max, &bytes, offset);
  if (length) *length = static_cast<SQLSMALLINT>(bytes);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  if (attribute == SQL_ATTR_AUTOCOMMIT)
    static_cast<Dbc*>(handle)->autocommit = reinterpret_cast<SQLULEN>(value) == SQL_AUTOCOMMIT_ON;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                     SQLINTEGER*) {
  if (!value) return SQL_SUCCESS;
  const bool autocommit = static_cast<Dbc*>(handle)->autocommit;
  *static_cast<SQLUINTEGER*>(value) =
      attribute == SQL_ATTR_AUTOCOMMIT ? (autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF) : 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT completion) {
  Dbc* dbc = static_cast<Dbc*>(handle);
  return Guarded(dbc->diagnostic, [&] {
    if (dbc->sqlite && !sqlite3_get_autocommit(dbc->sqlite->db))
      dbc->sqlite->run(completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
  });
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (!value) return SQL_SUCCESS;
  if (attribute >= SQL_ATTR_APP_ROW_DESC && attribute <= SQL_ATTR_IMP_PARAM_DESC) {
    *static_cast<SQLPOINTER*>(value) = &stmt->descriptors[attribute - SQL_ATTR_APP_ROW_DESC];
    return SQL_SUCCESS;
  }
  *static_cast<SQLULEN*>(value) = 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT, SQLSMALLINT cType,
                                   SQLSMALLINT sqlType, SQLULEN, SQLSMALLINT, SQLPOINTER value, SQLLEN,
                                   SQLLEN* length) {
  static_cast<Stmt*>(handle)->params[number] = Binding{cType, sqlType, value, length};
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
  return Execute(static_cast<Stmt*>(handle), Narrow(text, length));
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT handle, SQLWCHAR* text, SQLINTEGER length) {
  static_cast<Stmt*>(handle)->prepared = Narrow(text, length);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT handle) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  return Execute(stmt, stmt->prepared);
}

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
  if (column < 1 || column > stmt->resultColumns.size()) return SQL_ERROR;
  const Column& described = stmt->resultColumns[column - 1];
  size_t offset = 0;
  SQLLEN bytes = 0;
  ReturnText(described.name, name, static_cast<SQLLEN>(max) * 2, &bytes, offset);
  if (length) *length = static_cast<SQLSMALLINT>(bytes / 2);
  if (type) *type = described.sqlType;
  if (size) *size = 255;
  if (digits) *digits = described.sqlType == SQL_NUMERIC ? 4 : 0;
  if (nullable) *nullable = SQL_NULLABLE;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN offset) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  const long row = orientation == SQL_FETCH_NEXT ? stmt->current + 1 : static_cast<long>(offset - 1);
  if ((orientation != SQL_FETCH_NEXT && orientation != SQL_FETCH_ABSOLUTE) || row < 0 ||
      row >= static_cast<long>(stmt->rows.size()))
    return SQL_NO_DATA;
  stmt->current = row;
  stmt->offsets.clear();
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT handle) { return SQLFetchScroll(handle, SQL_FETCH_NEXT, 0); }

SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT, SQLPOINTER value, SQLLEN max,
                             SQLLEN* length) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (stmt->current < 0 || column < 1 || column > stmt->resultColumns.size()) return SQL_ERROR;
  const Field& field = stmt->rows[static_cast<size_t>(stmt->current)][column - 1];
  if (!field) {
    if (length) *length = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  return ReturnText(*field, value, max, length, stmt->offsets[column]);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN,
                             SQLLEN* length) {
  static_cast<Stmt*>(handle)->columns[column] = Binding{cType, 0, value, length};
  return SQL_SUCCESS;
}

// The positioned update of the current row: the bound columns that are not
// ignored, by the row's rowid.
SQLRETURN SQL_API SQLSetPos(SQLHSTMT handle, SQLSETPOSIROW, SQLUSMALLINT operation, SQLUSMALLINT) {
  Stmt* stmt = static_cast<Stmt*>(handle);
  if (operation != SQL_UPDATE || stmt->current < 0 || stmt->rowids.empty()) return SQL_ERROR;
  return Guarded(stmt->diagnostic, [&] {
    std::string sql;
    std::vector<std::optional<std::string>> values;
    for (const auto& [number, binding] : stmt->columns) {
      if (!binding.length || *binding.length == SQL_COLUMN_IGNORE) continue;
      sql += (sql.empty() ? "UPDATE " + Quoted(stmt->table, '"') + " SET " : ", ") +
             Quoted(stmt->resultColumns.at(number - 1).name, '"') + " = ?";
      values.push_back(*binding.length == SQL_NULL_DATA ? std::nullopt : Field(TextOfBinding(binding)));
    }
    if (sql.empty()) return;
    sqlite3* db = stmt->dbc->sqlite->db;
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(db, (sql + " WHERE rowid = ?").c_str(), -1, &update, nullptr) != SQLITE_OK)
      throw Failure{{"HY000", -1000, sqlite3_errmsg(db)}};
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i]) sqlite3_bind_text(update, static_cast<int>(i + 1), values[i]->c_str(), -1, SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(update, static_cast<int>(values.size() + 1), stmt->rowids[static_cast<size_t>(stmt->current)]);
    const int rc = sqlite3_step(update);
    sqlite3_finalize(update);
    if (rc != SQLITE_DONE) throw Failure{{rc == SQLITE_CONSTRAINT ? "23000" : "HY000", -1000, sqlite3_errmsg(db)}};
  });
}

// The catalog functions answer from SQLite's catalog, in the columns the
// Access engine reads.
SQLRETURN SQL_API SQLTablesW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                             SQLWCHAR*, SQLSMALLINT) {
  return Catalog(static_cast<Stmt*>(handle), {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE"},
                 "SELECT NULL, NULL, name, 'TABLE' FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                 "'sqlite\\_%' ESCAPE '\\' ORDER BY rowid",
                 {});
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR* name,
                              SQLSMALLINT length, SQLWCHAR*, SQLSMALLINT) {
  return Catalog(static_cast<Stmt*>(handle),
                 {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME"},
                 "SELECT NULL, NULL, ?1, name, 0, type FROM pragma_table_info(?1) ORDER BY cid", {Narrow(name, length)});
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT handle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR* name,
                                 SQLSMALLINT length, SQLUSMALLINT, SQLUSMALLINT) {
  return Catalog(static_cast<Stmt*>(handle),
                 {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER", "INDEX_NAME", "TYPE",
                  "ORDINAL_POSITION", "COLUMN_NAME"},
                 "SELECT NULL, NULL, ?1, NOT l.\"unique\", NULL, l.name, 3, i.seqno + 1, i.name"
                 " FROM pragma_index_list(?1) AS l JOIN pragma_index_info(l.name) AS i ORDER BY l.name, i.seqno",
                 {Narrow(name, length)});
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT handle, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                     SQLWCHAR* name, SQLSMALLINT length, SQLUSMALLINT, SQLUSMALLINT) {
  return Catalog(static_cast<Stmt*>(handle), {"SCOPE", "COLUMN_NAME"},
                 "SELECT 2, name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", {Narrow(name, length)});
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                 SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT max, SQLSMALLINT* length) {
  const std::optional<Diagnostic>* diagnostic = type == SQL_HANDLE_DBC    ? &static_cast<Dbc*>(handle)->diagnostic
                                                : type == SQL_HANDLE_STMT ? &static_cast<Stmt*>(handle)->diagnostic
                                                                          : nullptr;
  if (record != 1 || !diagnostic || !*diagnostic) return SQL_NO_DATA;
  size_t offset = 0;
  SQLLEN bytes = 0;
  ReturnText((*diagnostic)->state, state, 12, &bytes, offset);
  if (native) *native = (*diagnostic)->native;
  offset = 0;
  ReturnText("[Tarifupdate][Jet-Testtreiber] " + (*diagnostic)->message, message, static_cast<SQLLEN>(max) * 2,
             &bytes, offset);
  if (length) *length = static_cast<SQLSMALLINT>(bytes / 2);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLSMALLINT,
                                   SQLSMALLINT*) {
  return SQL_NO_DATA;
}

}  // extern "C"
#pragma GCC visibility pop
