#include "tests/test_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

#if TARIFUPDATE_HAVE_POSTGRES
#include "db/postgres/connection_file.h"
#endif
#if TARIFUPDATE_HAVE_ODBC
#include "db/odbc/connection_string.h"
#endif
#include "base/text.h"
#include "db/database.h"
#include "import/import_tariffs.h"
#include "os/drives.h"
#include "tests/jet_driver/stub.h"

namespace tu::db {

void PrintTo(const Value& value, std::ostream* out) {
  if (value.isNull()) *out << "null";
  if (value.isInteger()) *out << "integer " << value.integer();
  if (value.isMoney()) *out << "money " << value.money().units << "/10000";
  if (value.isDate()) *out << "date " << value.date().stored();
  if (value.isBoolean()) *out << "boolean " << value.boolean();
  if (value.isText()) *out << "text \"" << value.text() << "\"";
  if (value.isReal()) *out << "real " << value.real();
}

}  // namespace tu::db

namespace tu::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  for (;;) {
    path_ = fs::temp_directory_path() / ("tarifupdate-test-" + std::to_string(random()));
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::unique_ptr<db::Database> OpenTraced(const std::string& path, const std::string& tracePath) {
  if (setenv("TARIFUPDATE_SQL_TRACE", tracePath.c_str(), 1) != 0) throw std::runtime_error("setenv failed");
  try {
    std::unique_ptr<db::Database> db = db::Database::Open(path);
    unsetenv("TARIFUPDATE_SQL_TRACE");
    return db;
  } catch (...) {
    unsetenv("TARIFUPDATE_SQL_TRACE");
    throw;
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

struct Connection {
  explicit Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(db, 5000);
  }
  ~Connection() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

std::string TextOf(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return "NULL";
  return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
}

}  // namespace

ServerDatabases* serverDatabases = nullptr;

std::string NameOf(Engine engine) {
  switch (engine) {
    case Engine::sqlite:
      return "Sqlite";
    case Engine::postgres:
      return "Postgres";
    case Engine::odbcPostgres:
      return "OdbcPostgres";
    case Engine::access:
      return "Access";
  }
  return "";
}

namespace {

ServerDatabases& Server() {
  if (!serverDatabases) throw std::runtime_error("this test program reaches no database server");
  return *serverDatabases;
}

}  // namespace

std::string SqliteFileOf(const std::string& path) { return jet::DataOf(path).value_or(path); }

std::string ConnectionOf(const std::string& path) {
  if (jet::DataOf(path)) return "";
  std::ifstream file(path, std::ios::binary);
  char head[16] = {};
  if (file.read(head, sizeof head) && std::string(head, sizeof head) == std::string("SQLite format 3", 16)) return "";
#if TARIFUPDATE_HAVE_ODBC
  if (std::optional<std::string> odbc = db::odbc::ReadConnectionFile(path)) {
    // The same database through libpq: psqlODBC's names for its parts.
    std::string conninfo;
    for (const auto& [key, value] : db::odbc::Attributes(*odbc)) {
      const std::string upper = UpperCase(key);
      const char* name = upper == "SERVERNAME" || upper == "SERVER" ? "host"
                         : upper == "PORT"                          ? "port"
                         : upper == "DATABASE"                      ? "dbname"
                         : upper == "USERNAME" || upper == "UID"    ? "user"
                         : upper == "PASSWORD" || upper == "PWD"    ? "password"
                                                                    : nullptr;
      if (name) conninfo += std::string(conninfo.empty() ? "" : " ") + name + "=" + value;
    }
    return conninfo;
  }
#endif
#if TARIFUPDATE_HAVE_POSTGRES
  return db::postgres::ReadConnectionFile(path).value_or("");
#else
  return "";  // no server in this build
#endif
}

#if TARIFUPDATE_HAVE_ODBC
std::string OdbcConnectionOf(const std::string& conninfo) {
  std::string odbc = "Driver={PostgreSQL Unicode}";
  std::istringstream words(conninfo);
  for (std::string word; words >> word;) {
    const size_t equals = word.find('=');
    const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
    const char* name = key == "host" ? "Servername" : key == "port" ? "Port" : key == "dbname" ? "Database"
                       : key == "user" ? "Username" : key == "password" ? "Password" : nullptr;
    if (name) odbc += std::string(";") + name + "=" + db::odbc::AttributeValue(value);
  }
  return odbc;
}
#endif

void Exec(const std::string& path, const std::string& sql) {
  if (const std::string conninfo = ConnectionOf(path); !conninfo.empty()) return Server().exec(conninfo, sql);
  Connection connection(SqliteFileOf(path));
  char* message = nullptr;
  if (sqlite3_exec(connection.db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error("SQL failed: " + text + " in: " + sql);
  }
}

std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  if (const std::string conninfo = ConnectionOf(path); !conninfo.empty()) return Server().query(conninfo, sql);
  Connection connection(SqliteFileOf(path));
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("query failed: ") + sqlite3_errmsg(connection.db) + " in: " + sql);
  std::vector<std::string> rows;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i) row += "|";
      row += TextOf(statement, i);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) throw std::runtime_error("query failed: " + sql);
  return rows;
}

std::string QueryValue(const std::string& path, const std::string& sql) {
  auto rows = Query(path, sql);
  if (rows.size() != 1) throw std::runtime_error("expected one row from: " + sql);
  return rows.front();
}

std::vector<std::string> DumpDatabase(const std::string& path) {
  if (const std::string conninfo = ConnectionOf(path); !conninfo.empty()) return Server().rows(conninfo);
  std::vector<std::string> dump;
  for (const auto& entry : Query(path, "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY type, name")) {
    dump.push_back(entry);
  }
  for (const auto& table : Query(path, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    for (const auto& row : Query(path, "SELECT * FROM \"" + table + "\" ORDER BY rowid"))
      dump.push_back(table + ": " + row);
  }
  return dump;
}

std::vector<std::string> WithoutStoredTimes(std::vector<std::string> dump) {
  static const std::regex kTime("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  for (std::string& line : dump) {
    if (line.size() > 13 && EqualsNoCase(line.substr(0, 13), "Tarifupdate: "))
      line = std::regex_replace(line, kTime, "<Zeit>");
  }
  return dump;
}

std::vector<std::string> ColumnTypes(const std::string& path, const std::string& table) {
  std::string literal = "'";
  for (char c : table) literal += c == '\'' ? std::string("''") : std::string(1, c);
  literal += "'";
  if (ConnectionOf(path).empty()) {
    return Query(path, "SELECT p.name, p.type FROM sqlite_schema AS m JOIN pragma_table_info(m.name) AS p"
                       " WHERE m.type = 'table' AND upper(m.name) = upper(" + literal + ") ORDER BY p.cid");
  }
  return Query(path, "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a"
                     " JOIN pg_class c ON c.oid = a.attrelid WHERE c.relkind = 'r' AND pg_table_is_visible(c.oid)"
                     " AND upper(c.relname) = upper(" + literal + ") AND a.attnum > 0 AND NOT a.attisdropped"
                     " ORDER BY a.attnum");
}

std::vector<std::string> IndexNames(const std::string& path) {
  std::vector<std::string> names =
      ConnectionOf(path).empty()
          ? Query(path, "SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")
          : Query(path, "SELECT t.relname, i.relname FROM pg_index x JOIN pg_class t ON t.oid = x.indrelid"
                        " JOIN pg_class i ON i.oid = x.indexrelid WHERE pg_table_is_visible(t.oid)"
                        " AND t.relnamespace <> 'pg_catalog'::regnamespace"
                        " AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = x.indexrelid)");
  for (std::string& name : names) name = UpperCase(name);
  std::sort(names.begin(), names.end());
  return names;
}

void CreatePracticeDatabase(const std::string& path, const std::string& extraSql, Engine engine) {
  fs::create_directories(fs::path(path).parent_path());
  Exec(path, ReadFile(TARIFUPDATE_SCHEMA) + extraSql);
  MoveToEngine(path, engine);
}

void MoveToEngine(const std::string& path, Engine engine) {
  if (OnServer(engine)) return MoveToServer(path, engine);
  if (engine != Engine::access) return;
  // The tables lie outside the practice's folder, so that nothing of the
  // driver's (its journal) lands there; they live as long as the test program.
  static TempDir data;
  static int count = 0;
  const std::string file = data / (std::to_string(++count) + "-" + fs::path(path).filename().string() + ".sqlite");
  fs::rename(path, file);
  WriteFile(path, jet::StubBytes(file));
}

void MoveToServer(const std::string& path, Engine engine) {
  const std::string conninfo = Server().copy(path);
#if TARIFUPDATE_HAVE_ODBC
  const std::string line = engine == Engine::odbcPostgres ? "odbc:" + OdbcConnectionOf(conninfo) : conninfo;
#else
  (void)engine;
  const std::string line = conninfo;
#endif
  WriteFile(path, "# the practice database on the test server\n" + line + "\n");
}

Answer ScriptedUi::messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                              DefaultButton focus) {
  ShownBox box{text, icon, buttons, title, focus};
  boxes.push_back(box);
  if (onBox) onBox(box);
  if (!answers.empty()) {
    Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return buttons == Buttons::yesNo ? Answer::yes : Answer::ok;
}

PracticeDrive::PracticeDrive(const std::string& rows, Engine engine)
    : databasePath_(dir_ / "W/Quintaro/Quintaro.mdb") {
  CreatePracticeDatabase(databasePath_, rows, engine);
}

void PracticeDrive::import(const std::string& tariffText, const std::string& name) {
  const std::string file = dir_ / ("W/Quintaro/Updates/" + name);
  WriteFile(file, tariffText);
  const std::string driveRoot = root();
  Drives drives([driveRoot](char letter) { return letter == 'W' ? driveRoot : std::string("/nonexistent-drive"); },
                dir_.path().string());
  try {
    ImportTariffs(ui, drives, "W:\\Quintaro\\Quintaro.mdb");
  } catch (...) {
    fs::remove(file);
    throw;
  }
  fs::remove(file);
}

std::string DayMonthYear(const Date& date) {
  return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
}

}  // namespace tu::test
