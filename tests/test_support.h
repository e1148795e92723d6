// Fixtures shared by the tests: temporary directories, the settings file,
// practice databases built from the schema, direct SQLite queries and a
// scripted user.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "os/env.h"
#include "ui/ui.h"

namespace tu::db {
class Database;
class Value;
// Readable values in failure messages.
void PrintTo(const Value& value, std::ostream* out);
}  // namespace tu::db

namespace tu::test {

// The error that `operation` raises; number 0 when it raises none.
template <typename F>
Error ErrorOf(F operation) {
  try {
    operation();
  } catch (const Error& error) {
    return error;
  }
  return Error(0, "no error");
}

template <typename F>
int ErrorNumberOf(F operation) {
  return ErrorOf(operation).number();
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The system's Env with the settings file at `path` (in a folder of the
// test's); the default while the object lives.
class SettingsHere : public EnvWrapper {
 public:
  explicit SettingsHere(std::string path) : EnvWrapper(SystemEnv()), path_(std::move(path)) { Env::SetDefault(this); }
  ~SettingsHere() override { Env::SetDefault(nullptr); }
  std::string settingsFile() override { return path_; }

 private:
  std::string path_;
};

// Opens the database at `path` (Database::Open) with the statement trace
// written to `tracePath`; the engines open the trace with the connection.
std::unique_ptr<db::Database> OpenTraced(const std::string& path, const std::string& tracePath);

// Creates the directories of `path` and writes `bytes` to it.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// The engines a practice database can live on: a SQLite file, the test
// server through libpq, the test server through ODBC and psqlODBC, an
// Access file through ODBC and the tests' Jet driver (tests/jet_driver),
// whose tables lie in a SQLite file of its own.
enum class Engine { sqlite, postgres, odbcPostgres, access };
// "Sqlite", "Postgres", "OdbcPostgres", "Access": for the names of
// parameterized tests.
std::string NameOf(Engine engine);
// True for the engines whose database is on the test server.
inline bool OnServer(Engine engine) { return engine == Engine::postgres || engine == Engine::odbcPostgres; }

// Moves the SQLite practice database at `path` to `engine`: onto the test
// server (MoveToServer), or for Engine::access into a SQLite file outside
// the practice's folder with the Access file of the Jet driver at `path`
// (tests/jet_driver/stub.h). Nothing for Engine::sqlite.
void MoveToEngine(const std::string& path, Engine engine);

// The SQLite file that holds the tables of the practice database at `path`:
// `path` itself, or the file behind the Jet driver's Access file.
std::string SqliteFileOf(const std::string& path);

// Builds a practice database at `path` from schema/practice.sql, then runs
// `extraSql` (rows of the test, schema changes, in SQLite's SQL) on it. On
// the server the same database is copied into a fresh database of the test
// server (TestServer, tests/pg_cluster.h), its names kept as the server
// keeps unquoted ones (lower case), and `path` becomes the connection file
// that names it.
void CreatePracticeDatabase(const std::string& path, const std::string& extraSql = "",
                            Engine engine = Engine::sqlite);

// The server side of the helpers here, in the test programs that reach a
// test server (tests/pg_cluster.cpp provides it); null in the others, which
// know SQLite only.
class ServerDatabases {
 public:
  virtual ~ServerDatabases() = default;
  // Copies the SQLite practice database into a fresh server database and
  // returns its connection string.
  virtual std::string copy(const std::string& sqlitePath) = 0;
  virtual void exec(const std::string& conninfo, const std::string& sql) = 0;
  virtual std::vector<std::string> query(const std::string& conninfo, const std::string& sql) = 0;
  virtual std::vector<std::string> rows(const std::string& conninfo) = 0;
};
extern ServerDatabases* serverDatabases;

// Copies the SQLite practice database at `path` into a fresh database of
// the test server, as CreatePracticeDatabase does, and makes `path` the
// connection file that names it: a libpq connection string, or for
// Engine::odbcPostgres an ODBC one ("odbc:Driver={PostgreSQL Unicode};...").
void MoveToServer(const std::string& path, Engine engine = Engine::postgres);

// The ODBC connection string for the test server's database that the libpq
// connection string `conninfo` names, through psqlODBC (registered for the
// tests in a temporary odbcinst.ini, tests/odbc_drivers.cpp).
std::string OdbcConnectionOf(const std::string& conninfo);

// The functions below work on what lies at `path`: a SQLite database, or a
// connection file of a database on the test server.

// Runs `sql` on the database at `path` through plain SQLite or libpq;
// throws std::runtime_error on failure.
void Exec(const std::string& path, const std::string& sql);
// The rows of a query, each value as text ("NULL" for null, numbers as
// SQLite prints them; on the server numbers without trailing zeros and
// yes/no as 1 and 0), columns separated by "|".
std::vector<std::string> Query(const std::string& path, const std::string& sql);
// The single value of a query, as Query writes it.
std::string QueryValue(const std::string& path, const std::string& sql);
// Every row of every table, for comparing whole databases of one engine
// (on the server: tools::ServerRows).
std::vector<std::string> DumpDatabase(const std::string& path);
// `dump` without the seconds at which the program stored and took back its
// files (the rows of its table Tarifupdate): runs at other moments leave
// the same.
std::vector<std::string> WithoutStoredTimes(std::vector<std::string> dump);
// The columns of `table` (found without regard to case) as "name|type", in
// order, the type as the engine's catalog spells it.
std::vector<std::string> ColumnTypes(const std::string& path, const std::string& table);
// The indexes made by CREATE INDEX (not those of keys) as "TABLE|INDEX", in
// upper case, sorted.
std::vector<std::string> IndexNames(const std::string& path);
// The libpq connection string of the connection file at `path` (for an ODBC
// one, the same database's); empty for any other file.
std::string ConnectionOf(const std::string& path);

struct ShownBox {
  std::string text;
  Icon icon;
  Buttons buttons;
  std::string title;
  DefaultButton focus = DefaultButton::first;
};

// A user who answers from a script: the queued answers in order, then Yes
// to Yes/No boxes and OK to all others. Records everything shown.
class ScriptedUi : public UserInterface {
 public:
  void logstr(const std::string& message) override { log.push_back(message); }
  void setStatus(const std::string& text) override { statuses.push_back(text); }
  void pumpEvents() override { ++pumps; }
  Answer messageBox(const std::string& text, Icon icon, Buttons buttons, const std::string& title,
                    DefaultButton focus) override;
  void setPointer(Pointer pointer) override { pointers.push_back(pointer); }
  void showWork(const Work& work) override { works.push_back(work.databaseName + " | " + work.file); }
  void showRunKind(RunKind kind) override { runKinds.push_back(RunKindNotice(kind)); }
  void warn(const std::string& text) override { warnings.push_back(text); }
  // Recorded apart from the boxes, whose order it leaves alone.
  void showSummary(const std::vector<std::string>& lines) override { summary = lines; }

  std::deque<Answer> answers;
  // Called for every box before it is answered.
  std::function<void(const ShownBox&)> onBox;

  std::vector<std::string> log;  // oldest first
  std::vector<std::string> statuses;
  std::vector<ShownBox> boxes;
  std::vector<Pointer> pointers;
  std::vector<std::string> works;  // "<database> | <file>", as showWork named them
  std::vector<std::string> runKinds;
  std::vector<std::string> warnings;
  std::vector<std::string> summary;  // the last summary shown
  int pumps = 0;
};

// A drive W: in a temporary directory holding the practice database
// W:\Quintaro\Quintaro.mdb, into which tariff files are imported through
// ImportTariffs by the scripted user `ui`.
class PracticeDrive {
 public:
  // The schema plus `rows`.
  explicit PracticeDrive(const std::string& rows = "", Engine engine = Engine::sqlite);

  const std::string& databasePath() const { return databasePath_; }
  std::string root() const { return dir_ / "W"; }
  // Writes `tariffText` as W:\Quintaro\Updates\<name>, imports it, and
  // removes the file again.
  void import(const std::string& tariffText, const std::string& name = "tarif.txt");

  ScriptedUi ui;

 private:
  TempDir dir_;
  std::string databasePath_;
};

// "d.m.yyyy", as tariff files write dates.
std::string DayMonthYear(const Date& date);

}  // namespace tu::test
