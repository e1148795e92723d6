#include "db/sqlite_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <variant>

#include "db/jet_sql.h"
#include "platform/text.h"

namespace tu::db {

namespace {

constexpr int kMisuse = kDatabaseError + SQLITE_MISUSE;  // no current row, update without edit, closed
constexpr int kAborted = kDatabaseError + SQLITE_ABORT;  // the transaction is gone

Error EngineError(int number, const std::string& message) {
  return Error(number, DescriptionOf(number) + ": " + message);
}

// ---- Statement trace ------------------------------------------------------

// With TARIFUPDATE_SQL_TRACE naming a file, every statement the engine sends
// to SQLite is appended to it, with its parameters filled in. One statement
// per line: a backslash inside it is written as "\\", a line feed as "\n"
// and a carriage return as "\r", so each line is exactly one statement.
// Records are buffered and written whole (the file is opened for appending).
class Trace {
 public:
  explicit Trace(int fd) : fd_(fd) {}
  ~Trace() {
    flush();
    ::close(fd_);
  }

  void add(const char* sql) {
    for (const char* p = sql; *p; ++p) {
      switch (*p) {
        case '\\':
          buffer_ += "\\\\";
          break;
        case '\n':
          buffer_ += "\\n";
          break;
        case '\r':
          buffer_ += "\\r";
          break;
        default:
          buffer_ += *p;
      }
    }
    buffer_ += '\n';
    if (buffer_.size() >= 64 * 1024) flush();
  }

  void flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n <= 0) break;  // the trace is a measuring aid; it never fails the program
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
  }

 private:
  int fd_;
  std::string buffer_;
};

int TraceStatement(unsigned type, void* context, void* statement, void* text) {
  if (type != SQLITE_TRACE_STMT) return 0;
  const char* unexpanded = static_cast<const char*>(text);
  // Trigger programs are reported as "-- comment"; they are no statements
  // of ours.
  if (unexpanded && unexpanded[0] == '-' && unexpanded[1] == '-') return 0;
  char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  static_cast<Trace*>(context)->add(expanded ? expanded : unexpanded ? unexpanded : "");
  sqlite3_free(expanded);
  return 0;
}

// ---- Jet functions --------------------------------------------------------

// Runs the body of an SQL function; no exception may cross into SQLite.
template <typename Body>
void Guarded(sqlite3_context* context, Body body) {
  try {
    body();
  } catch (const Error& error) {
    sqlite3_result_error(context, error.description().c_str(), -1);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (...) {
    sqlite3_result_error(context, DescriptionOf(kInternal).c_str(), -1);
  }
}

std::string TextArgument(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(value)));
}

void IsNullFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_result_int(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? 1 : 0);
}

void UpperCaseFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    const std::string upper = UpperCase(TextArgument(argv[0]));
    sqlite3_result_text(context, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
  });
}

void LikeFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  // SQLite calls like(pattern, text) for "text LIKE pattern".
  Guarded(context, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
      return sqlite3_result_null(context);
    sqlite3_result_int(context, JetLike(TextArgument(argv[0]), TextArgument(argv[1])) ? 1 : 0);
  });
}

// A whole number from a numeric argument (reals rounded, halves to even).
int64_t WholeArgument(sqlite3_value* value) {
  switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(value);
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(value);
      if (!std::isfinite(d) || std::fabs(d) > 1e15) throw Error(kOverflow);
      return static_cast<int64_t>(std::nearbyint(d));
    }
    default:
      throw Error(kTypeMismatch);
  }
}

void DateSerialFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    for (int i = 0; i < 3; ++i) {
      if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(context);
    }
    int parts[3];
    for (int i = 0; i < 3; ++i) {
      const int64_t part = WholeArgument(argv[i]);
      if (part < -1000000 || part > 1000000) throw Error(kOverflow);
      parts[i] = static_cast<int>(part);
    }
    const Date date = Date::Serial(parts[0], parts[1], parts[2]);
    // The date range of the practice databases.
    if (date.year < 100 || date.year > 9999) throw Error(kOverflow);
    const std::string iso = date.iso();
    sqlite3_result_text(context, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
  });
}

void ResultCurrency(sqlite3_context* context, int64_t units) {
  const CurrencyStorage stored = StoreCurrency(units);
  if (stored.whole) {
    sqlite3_result_int64(context, stored.integer);
  } else {
    sqlite3_result_double(context, stored.real);
  }
}

// The value a money column stores for an expression's result: rounded to
// four decimals, halves to even.
void CurrencyFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  Guarded(context, [&] {
    switch (sqlite3_value_numeric_type(argv[0])) {
      case SQLITE_NULL:
        return sqlite3_result_null(context);
      case SQLITE_INTEGER:
        return sqlite3_result_int64(context, sqlite3_value_int64(argv[0]));
      case SQLITE_FLOAT:
        return ResultCurrency(context, Money::FromDouble(sqlite3_value_double(argv[0])).units);
      default:
        throw Error(kTypeMismatch);
    }
  });
}

}  // namespace

void RegisterJetFunctions(sqlite3* db) {
  struct Function {
    const char* name;
    int arguments;
    void (*body)(sqlite3_context*, int, sqlite3_value**);
  };
  const Function functions[] = {
      {kFunctionIsNull, 1, IsNullFunction},
      {kFunctionUpperCase, 1, UpperCaseFunction},
      {kFunctionDateSerial, 3, DateSerialFunction},
      {kFunctionCurrency, 1, CurrencyFunction},
      {"like", 2, LikeFunction},
  };
  for (const Function& f : functions) {
    const int rc = sqlite3_create_function_v2(db, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                              f.body, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw EngineError(kDatabaseError + (rc & 0xff), sqlite3_errmsg(db));
  }
}

namespace {

// ---- The connection -------------------------------------------------------

// A stored value as SQLite holds it (blobs as their bytes).
using Stored = std::variant<std::monostate, int64_t, double, std::string>;

Stored ColumnValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
      return std::monostate{};
    default: {
      const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
      return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    }
  }
}

int Bind(sqlite3_stmt* statement, int index, const Stored& value) {
  if (const auto* v = std::get_if<int64_t>(&value)) return sqlite3_bind_int64(statement, index, *v);
  if (const auto* v = std::get_if<double>(&value)) return sqlite3_bind_double(statement, index, *v);
  if (const auto* v = std::get_if<std::string>(&value))
    return sqlite3_bind_text(statement, index, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  return sqlite3_bind_null(statement, index);
}

Stored CurrencyStored(int64_t units) {
  const CurrencyStorage stored = StoreCurrency(units);
  if (stored.whole) return stored.integer;
  return stored.real;
}

// A parameter of a query, as the column it is compared with would hold it.
Stored ParameterOf(const Value& value) {
  if (value.isInteger()) return value.integer();
  if (value.isMoney()) return CurrencyStored(value.money().units);
  if (value.isDate()) return value.date().iso();
  if (value.isBoolean()) return int64_t{value.boolean() ? 1 : 0};
  if (value.isText()) return value.text();
  if (value.isReal()) return value.real();
  return std::monostate{};
}

struct Connection {
  sqlite3* db = nullptr;
  Schema schema;
  bool schemaLoaded = false;
  bool transactionBegun = false;  // by beginTrans, until commit or rollback
  std::unordered_map<std::string, sqlite3_stmt*> cache;
  std::unique_ptr<Trace> trace;

  ~Connection() { close(); }

  void close() {
    if (!db) return;
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (auto& entry : cache) sqlite3_finalize(entry.second);
    cache.clear();
    sqlite3_close_v2(db);
    db = nullptr;
    trace.reset();
  }

  void requireOpen() const {
    if (!db) throw EngineError(kMisuse, "Die Datenbank ist geschlossen");
  }

  Error errorOf(int rc, const std::string& context) const {
    const int number = kDatabaseError + (rc & 0xff);
    Error error = EngineError(number, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return context.empty() ? error : error.withContext(context);
  }

  // Runs one SQLite statement to its end and returns the number of rows it
  // inserted, updated or deleted itself (not those of triggers); `context`
  // is the statement as the caller wrote it, for the error.
  int64_t run(const std::string& sql, const std::string& context) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) throw errorOf(rc, context);
    if (!statement) return 0;  // nothing but blanks
    const int64_t changesBefore = sqlite3_total_changes64(db);
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      Error error = errorOf(rc, context);
      sqlite3_finalize(statement);
      throw error;
    }
    sqlite3_finalize(statement);
    // sqlite3_changes64 keeps the count of the last statement that changed
    // rows; it belongs to this one only when this one changed any.
    return sqlite3_total_changes64(db) == changesBefore ? 0 : sqlite3_changes64(db);
  }
  int64_t run(const std::string& sql) { return run(sql, sql); }

  // Runs the statements of one Jet statement; several run as one unit.
  // Returns the rows changed by the last of them.
  int64_t runAll(const std::vector<std::string>& statements, const std::string& context) {
    if (statements.size() == 1) return run(statements.front(), context);
    int64_t changes = 0;
    run("SAVEPOINT jet_statement");
    try {
      for (const std::string& sql : statements) changes = run(sql, context);
    } catch (const Error&) {
      // After an error that took the whole transaction with it, there is no
      // savepoint left to return to; nothing else to undo then.
      sqlite3_exec(db, "ROLLBACK TO jet_statement; RELEASE jet_statement", nullptr, nullptr, nullptr);
      throw;
    }
    run("RELEASE jet_statement");
    return changes;
  }

  // A prepared statement kept for the life of the connection, reset.
  sqlite3_stmt* cached(const std::string& sql) {
    auto it = cache.find(sql);
    if (it != cache.end()) {
      sqlite3_reset(it->second);
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) throw errorOf(rc, sql);
    cache.emplace(sql, statement);
    return statement;
  }

  const Schema& currentSchema() {
    if (!schemaLoaded) loadSchema();
    return schema;
  }

  void loadSchema() {
    Schema fresh;
    std::unordered_map<std::string, size_t> positions;
    std::vector<TableInfo> tables;
    query(
        "SELECT m.name, p.name, p.type FROM sqlite_schema AS m JOIN pragma_table_info(m.name) AS p"
        " WHERE m.type = 'table' AND substr(m.name, 1, 7) <> 'sqlite_' ORDER BY m.rowid, p.cid",
        [&](sqlite3_stmt* row) {
          const std::string table = Text(row, 0);
          auto [it, added] = positions.emplace(table, tables.size());
          if (added) {
            tables.emplace_back();
            tables.back().name = table;
          }
          const std::string type = Text(row, 2);
          tables[it->second].addColumn(ColumnInfo{Text(row, 1), type, KindOfDeclaredType(type)});
        });
    query(
        "SELECT m.name, i.name FROM sqlite_schema AS m JOIN pragma_index_list(m.name) AS i"
        " WHERE m.type = 'table'",
        [&](sqlite3_stmt* row) {
          auto it = positions.find(Text(row, 0));
          if (it != positions.end()) tables[it->second].indexes.push_back(Text(row, 1));
        });
    for (TableInfo& table : tables) fresh.addTable(std::move(table));
    schema = std::move(fresh);
    schemaLoaded = true;
  }

  static std::string Text(sqlite3_stmt* row, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? text : "";
  }

  template <typename OnRow>
  void query(const std::string& sql, OnRow onRow) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) throw errorOf(rc, sql);
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) onRow(statement);
    if (rc != SQLITE_DONE) {
      Error error = errorOf(rc, sql);
      sqlite3_finalize(statement);
      throw error;
    }
    sqlite3_finalize(statement);
  }
};

// Resets a cached statement when the step is over, also after an error.
struct ResetOnExit {
  sqlite3_stmt* statement;
  ~ResetOnExit() { sqlite3_reset(statement); }
};

// ---- Values by column kind ------------------------------------------------

Value ValueOf(const Stored& stored, ColumnKind kind) {
  if (std::holds_alternative<std::monostate>(stored)) return Value();
  const int64_t* integer = std::get_if<int64_t>(&stored);
  const double* real = std::get_if<double>(&stored);
  const std::string* text = std::get_if<std::string>(&stored);
  switch (kind) {
    case ColumnKind::money:
      if (integer) return Value::Of(Money::FromDouble(static_cast<double>(*integer)));
      if (real) return Value::Of(Money::FromDouble(*real));
      break;
    case ColumnKind::date:
      if (text) {
        Date date;
        if (ParseStoredDate(*text, date)) return Value::Of(date);
      }
      break;
    case ColumnKind::boolean:
      if (integer) return Value::Boolean(*integer != 0);
      if (real) return Value::Boolean(*real != 0);
      break;
    case ColumnKind::real:
      if (integer) return Value::Real(static_cast<double>(*integer));
      break;
    default:
      break;
  }
  if (integer) return Value::Integer(*integer);
  if (real) return Value::Real(*real);
  return Value::Text(*text);
}

// A whole number from money or a real, halves to even.
int64_t Whole(const Value& value) {
  const int64_t units = value.isMoney() ? value.money().units : Money::FromDouble(value.real()).units;
  const int64_t whole = units / Money::kScale, rest = units % Money::kScale;
  const int64_t twice = 2 * (rest < 0 ? -rest : rest);
  if (twice > Money::kScale || (twice == Money::kScale && whole % 2 != 0)) return whole + (rest < 0 ? -1 : 1);
  return whole;
}

// What a column of `kind` stores for `value`. Throws kTypeMismatch for a
// value the column cannot hold.
Stored StoredOf(const Value& value, ColumnKind kind) {
  if (value.isNull()) return std::monostate{};
  switch (kind) {
    case ColumnKind::money:
      if (value.isMoney()) return CurrencyStored(value.money().units);
      if (value.isInteger()) return value.integer();
      if (value.isReal()) return CurrencyStored(Money::FromDouble(value.real()).units);
      if (value.isBoolean()) return int64_t{value.boolean() ? 1 : 0};
      break;
    case ColumnKind::date:
      if (value.isDate()) return value.date().iso();
      if (value.isText()) {
        Date date;
        if (ParseStoredDate(value.text(), date)) return value.text();
      }
      break;
    case ColumnKind::boolean:
      if (value.isBoolean() || value.isInteger()) return int64_t{value.boolean() ? 1 : 0};
      break;
    case ColumnKind::integer:
      if (value.isInteger()) return value.integer();
      if (value.isBoolean()) return int64_t{value.boolean() ? 1 : 0};
      if (value.isMoney() || value.isReal()) return Whole(value);
      break;
    case ColumnKind::real:
      if (value.isReal()) return value.real();
      if (value.isInteger()) return static_cast<double>(value.integer());
      if (value.isMoney()) return value.money().toDouble();
      break;
    case ColumnKind::text:
      if (value.isText()) return value.text();
      if (value.isInteger()) return std::to_string(value.integer());
      break;
    case ColumnKind::other:
      return ParameterOf(value);
  }
  throw Error(kTypeMismatch);
}

// ---- Result set -----------------------------------------------------------

class SqliteResultSet : public ResultSet {
 public:
  SqliteResultSet(std::shared_ptr<Connection> connection, std::string table)
      : connection_(std::move(connection)), table_(std::move(table)) {}

  void addColumn(std::string name, ColumnKind kind) {
    byUpperName_.emplace(UpperCase(name), columns_.size());
    columns_.push_back(Column{std::move(name), kind});
  }
  void addRow(int64_t rowid, std::vector<Stored> values) { rows_.push_back(Row{rowid, std::move(values)}); }

  bool atEnd() const override { return closed_ || position_ >= rows_.size(); }

  void moveNext() override {
    requireCurrent();
    mode_ = Mode::none;  // moving on drops an edit not stored
    ++position_;
  }

  Value field(std::string_view column) const override {
    const size_t index = columnIndex(column);
    if (mode_ != Mode::none) return ValueOf(buffer_[index], columns_[index].kind);
    requireCurrent();
    return ValueOf(rows_[position_].values[index], columns_[index].kind);
  }

  void edit() override {
    requireCurrent();
    buffer_ = rows_[position_].values;
    dirty_.assign(columns_.size(), false);
    mode_ = Mode::editing;
  }

  void addNew() override {
    requireOpen();
    buffer_.assign(columns_.size(), std::monostate{});
    dirty_.assign(columns_.size(), false);
    mode_ = Mode::adding;
  }

  void setField(std::string_view column, const Value& value) override {
    const size_t index = columnIndex(column);
    if (mode_ == Mode::none) throw EngineError(kMisuse, "Der Datensatz wird nicht bearbeitet (Edit oder AddNew fehlt)");
    try {
      buffer_[index] = StoredOf(value, columns_[index].kind);
    } catch (const Error& error) {
      throw error.withContext(columns_[index].name);
    }
    dirty_[index] = true;
  }

  void update() override {
    requireOpen();
    connection_->requireOpen();
    if (mode_ == Mode::none) throw EngineError(kMisuse, "Update ohne Edit oder AddNew");
    std::vector<size_t> changed;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (dirty_[i]) changed.push_back(i);
    }
    if (mode_ == Mode::editing) {
      if (!changed.empty()) storeEdit(changed);
    } else {
      storeNew(changed);
    }
    mode_ = Mode::none;
  }

  void close() override {
    closed_ = true;
    mode_ = Mode::none;
    rows_.clear();
    buffer_.clear();
  }

 private:
  enum class Mode { none, editing, adding };
  struct Column {
    std::string name;
    ColumnKind kind;
  };
  struct Row {
    int64_t rowid;
    std::vector<Stored> values;
  };

  void requireOpen() const {
    if (closed_) throw EngineError(kMisuse, "Der Datensatz ist geschlossen");
  }
  void requireCurrent() const {
    requireOpen();
    if (position_ >= rows_.size()) throw EngineError(kMisuse, "Kein aktueller Datensatz");
  }
  size_t columnIndex(std::string_view column) const {
    requireOpen();
    auto it = byUpperName_.find(UpperCase(column));
    if (it == byUpperName_.end())
      throw EngineError(kDatabaseFailed, "Feld nicht gefunden: " + std::string(column) + " in " + table_);
    return it->second;
  }

  void step(sqlite3_stmt* statement, const std::string& sql) {
    ResetOnExit reset{statement};
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw connection_->errorOf(rc, sql);
  }

  void bindAll(sqlite3_stmt* statement, const std::vector<size_t>& changed, const std::string& sql) {
    int parameter = 1;
    for (size_t i : changed) {
      const int rc = Bind(statement, parameter++, buffer_[i]);
      if (rc != SQLITE_OK) throw connection_->errorOf(rc, sql);
    }
  }

  void storeEdit(const std::vector<size_t>& changed) {
    std::string sql = "UPDATE " + QuoteName(table_) + " SET ";
    for (size_t k = 0; k < changed.size(); ++k) sql += (k ? ", " : "") + QuoteName(columns_[changed[k]].name) + " = ?";
    sql += " WHERE rowid = ?";
    Row& row = rows_[position_];
    sqlite3_stmt* statement = connection_->cached(sql);
    bindAll(statement, changed, sql);
    sqlite3_bind_int64(statement, static_cast<int>(changed.size()) + 1, row.rowid);
    step(statement, sql);
    if (sqlite3_changes(connection_->db) != 1)
      throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht worden").withContext(sql);
    row.values = buffer_;
    reread(row);
  }

  void storeNew(const std::vector<size_t>& changed) {
    std::string sql = "INSERT INTO " + QuoteName(table_);
    if (changed.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t k = 0; k < changed.size(); ++k) {
        names += (k ? ", " : "") + QuoteName(columns_[changed[k]].name);
        marks += k ? ", ?" : "?";
      }
      sql += " (" + names + ") VALUES (" + marks + ")";
    }
    sqlite3_stmt* statement = connection_->cached(sql);
    bindAll(statement, changed, sql);
    step(statement, sql);
  }

  // Takes the row as the database stored it (column affinities applied).
  void reread(Row& row) {
    const std::string sql = "SELECT * FROM " + QuoteName(table_) + " WHERE rowid = ?";
    sqlite3_stmt* statement = connection_->cached(sql);
    ResetOnExit reset{statement};
    sqlite3_bind_int64(statement, 1, row.rowid);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW && sqlite3_column_count(statement) == static_cast<int>(columns_.size())) {
      for (size_t i = 0; i < columns_.size(); ++i) row.values[i] = ColumnValue(statement, static_cast<int>(i));
    } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      throw connection_->errorOf(rc, sql);
    }
  }

  std::shared_ptr<Connection> connection_;
  std::string table_;
  std::vector<Column> columns_;
  std::unordered_map<std::string, size_t> byUpperName_;
  std::vector<Row> rows_;
  size_t position_ = 0;
  Mode mode_ = Mode::none;
  std::vector<Stored> buffer_;
  std::vector<bool> dirty_;
  bool closed_ = false;
};

// ---- Database -------------------------------------------------------------

// The columns of an index, in index order; none for an index on expressions.
std::vector<std::string> IndexedColumns(Connection& c, const std::string& index) {
  const std::string sql = "SELECT name FROM pragma_index_info(?1)";
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(c.db, sql.c_str(), -1, &statement, nullptr);
  if (rc != SQLITE_OK) throw c.errorOf(rc, sql);
  std::vector<std::string> columns;
  sqlite3_bind_text(statement, 1, index.data(), static_cast<int>(index.size()), SQLITE_TRANSIENT);
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (!name) break;
    columns.emplace_back(name);
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw c.errorOf(rc, sql);
  return columns;
}

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  ~SqliteDatabase() override { connection_->close(); }

  int64_t execute(std::string_view sql, int options) override {
    Connection& c = *connection_;
    c.requireOpen();
    const std::string jet(sql);
    const bool wasInTransaction = !sqlite3_get_autocommit(c.db);
    try {
      JetStatement translated;
      try {
        translated = TranslateJet(jet, c.currentSchema());
      } catch (const Error& error) {
        throw error.withContext(jet);
      }
      // Also when the statement fails: part of it may have been carried out
      // before the rollback, and the schema is read again either way.
      if (translated.changesSchema) c.schemaLoaded = false;
      return c.runAll(translated.statements, jet);
    } catch (const Error& error) {
      // A failing statement that took the open transaction with it is never
      // skipped: what the caller does next would run outside it.
      const bool transactionLost = wasInTransaction && sqlite3_get_autocommit(c.db);
      if ((options & kFailOnError) || transactionLost || EndsFile(error.number())) throw;
      return 0;
    }
  }

  std::unique_ptr<ResultSet> openResultSet(std::string_view sql, const std::vector<Value>& params) override {
    Connection& c = *connection_;
    c.requireOpen();
    const std::string jet(sql);
    JetQuery query;
    try {
      query = TranslateJetQuery(jet, c.currentSchema());
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
    auto rows = std::make_unique<SqliteResultSet>(connection_, query.table->name);
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(c.db, query.sql.data(), static_cast<int>(query.sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) throw c.errorOf(rc, jet);
    struct Finalize {
      sqlite3_stmt* statement;
      ~Finalize() { sqlite3_finalize(statement); }
    } finalize{statement};
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(params.size()))
      throw EngineError(kDatabaseFailed, "Die Zahl der Parameter passt nicht zur Abfrage").withContext(jet);
    for (size_t i = 0; i < params.size(); ++i) {
      rc = Bind(statement, static_cast<int>(i) + 1, ParameterOf(params[i]));
      if (rc != SQLITE_OK) throw c.errorOf(rc, jet);
    }
    const int count = sqlite3_column_count(statement);
    for (int i = 1; i < count; ++i) {
      const char* type = sqlite3_column_decltype(statement, i);
      rows->addColumn(sqlite3_column_name(statement, i), KindOfDeclaredType(type ? type : ""));
    }
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<Stored> values;
      values.reserve(count - 1);
      for (int i = 1; i < count; ++i) values.push_back(ColumnValue(statement, i));
      rows->addRow(sqlite3_column_int64(statement, 0), std::move(values));
    }
    if (rc != SQLITE_DONE) throw c.errorOf(rc, jet);
    return rows;
  }

  void addDateField(std::string_view table, std::string_view column) override {
    Connection& c = *connection_;
    c.requireOpen();
    const TableInfo* info = c.currentSchema().findTable(table);
    if (!info) throw EngineError(kDatabaseFailed, "Tabelle nicht gefunden: " + std::string(table));
    if (const ColumnInfo* existing = info->findColumn(column))
      throw EngineError(kDatabaseFailed,
                        "Das Feld " + existing->name + " ist in der Tabelle " + info->name + " bereits vorhanden");
    const std::string sql = "ALTER TABLE " + QuoteName(info->name) + " ADD COLUMN " + QuoteName(column) + " DATE";
    c.schemaLoaded = false;
    c.run(sql);
  }

  bool hasIndexOn(std::string_view table, const std::vector<std::string>& columns) override {
    Connection& c = *connection_;
    c.requireOpen();
    const TableInfo* info = c.currentSchema().findTable(table);
    if (!info) return false;
    for (const std::string& index : info->indexes) {
      const std::vector<std::string> indexed = IndexedColumns(c, index);
      if (indexed.size() < columns.size()) continue;
      if (std::equal(columns.begin(), columns.end(), indexed.begin(),
                     [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); }))
        return true;
    }
    return false;
  }

  void beginTrans() override {
    Connection& c = *connection_;
    c.requireOpen();
    if (!sqlite3_get_autocommit(c.db)) throw EngineError(kDatabaseFailed, "Es ist bereits eine Transaktion offen");
    c.run("BEGIN");
    c.transactionBegun = true;
  }

  void commitTrans() override {
    Connection& c = *connection_;
    c.requireOpen();
    if (sqlite3_get_autocommit(c.db)) {
      const bool lost = c.transactionBegun;
      c.transactionBegun = false;
      if (lost) {
        throw EngineError(kAborted,
                          "Die Transaktion wurde vom Datenbankmodul abgebrochen; ihre Änderungen sind verloren");
      }
      throw EngineError(kDatabaseFailed, "Es ist keine Transaktion offen");
    }
    try {
      c.run("COMMIT");
    } catch (const Error&) {
      c.transactionBegun = !sqlite3_get_autocommit(c.db);
      throw;
    }
    c.transactionBegun = false;
  }

  void rollback() override {
    Connection& c = *connection_;
    c.transactionBegun = false;
    if (!c.db || sqlite3_get_autocommit(c.db)) return;
    c.schemaLoaded = false;  // the rollback may take tables and columns back
    c.run("ROLLBACK");
  }

  bool inTransaction() const override { return connection_->db && !sqlite3_get_autocommit(connection_->db); }

  void close() override { connection_->close(); }

 private:
  std::shared_ptr<Connection> connection_;
};

// Read-only for the import: not writable for this process, or without any
// write permission at all (a write-protected file stays so for root too).
bool IsWritable(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

void StartTrace(Connection& c) {
  const char* path = std::getenv("TARIFUPDATE_SQL_TRACE");
  if (!path || !*path) return;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;  // no trace, but the import goes on
  c.trace = std::make_unique<Trace>(fd);
  sqlite3_trace_v2(c.db, SQLITE_TRACE_STMT, TraceStatement, c.trace.get());
}

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& hostPath) {
  auto connection = std::make_shared<Connection>();
  Connection& c = *connection;
  const int rc = sqlite3_open_v2(hostPath.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error error = c.errorOf(rc, hostPath);
    c.close();
    throw error;
  }
  try {
    if (sqlite3_db_readonly(c.db, "main") == 1 || !IsWritable(hostPath))
      throw EngineError(kDatabaseReadOnly, "Die Datei ist schreibgeschützt");
    RegisterJetFunctions(c.db);
    StartTrace(c);
    // In exclusive locking mode SQLite keeps every lock it has taken until
    // the connection closes; the empty exclusive transaction takes the
    // strongest one now, and fails at once while anyone else holds any lock
    // (there is no busy handler). Reading the schema inside it also tells a
    // file that is no database.
    c.run("PRAGMA locking_mode = EXCLUSIVE", "");
    c.run("BEGIN EXCLUSIVE", "");
    c.loadSchema();
    c.run("COMMIT", "");
  } catch (const Error& error) {
    c.close();
    throw error.withContext(hostPath);
  }
  return std::make_unique<SqliteDatabase>(connection);
}

}  // namespace tu::db
