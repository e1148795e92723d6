// The practice database as the import sees it: exclusive connections,
// statements in the Jet SQL dialect, updatable result sets over one table and
// adding a date column.
//
// Abstract so that the import does not depend on the engine: Database::Open
// looks at what lies at the path and picks the engine. Table and column names
// are compared without regard to case, also for letters such as Ä, Ö, Ü.
// Every operation throws tu::Error on failure: a database number of the
// error table (base/errors.h) onto which the engine maps its own codes,
// its kind where the engine knows it, with the engine's message and the
// statement as description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "base/money.h"

namespace tu::db {

// A field value. Reading a field gives the kind its column declares: money
// for CURRENCY, date for DATE/DATETIME, boolean for BOOLEAN/YESNO, integer,
// text, or null.
class Value {
 public:
  Value() = default;  // null
  static Value Integer(int64_t v) { return Value(v); }
  static Value Of(Money v) { return Value(v); }
  static Value Of(Date v) { return Value(v); }
  static Value Boolean(bool v) { return Value(v); }
  static Value Text(std::string v) { return Value(std::move(v)); }
  static Value Real(double v) { return Value(v); }

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
  bool isMoney() const { return std::holds_alternative<Money>(v_); }
  bool isDate() const { return std::holds_alternative<Date>(v_); }
  bool isBoolean() const { return std::holds_alternative<bool>(v_); }
  bool isText() const { return std::holds_alternative<std::string>(v_); }
  bool isReal() const { return std::holds_alternative<double>(v_); }

  // Typed access; throws tu::Error kTypeMismatch when the value is of
  // another kind (null included). Integers convert to money and booleans.
  int64_t integer() const;
  Money money() const;
  Date date() const;
  bool boolean() const;
  const std::string& text() const;
  double real() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  using Storage = std::variant<std::monostate, int64_t, Money, Date, bool, std::string, double>;
  template <typename T>
  explicit Value(T v) : v_(std::move(v)) {}
  Storage v_;
};

// Execute option "fail on error": a failing statement raises an error and
// leaves no partial change. Without it a failing statement is skipped,
// unless the engine had to abandon the whole transaction (disk full, I/O
// error), which always raises. 128 is the flag's value in the database
// interface the import's statements were written for; callers pass it as
// that interface's callers do.
inline constexpr int kFailOnError = 128;

// How the import opens a database. In a trial run no byte of a database
// file is written, whenever the program ends: on SQLite every changed page
// stays in memory; on a server the transaction is rolled back, where only
// sequences keep the values they handed out.
enum class OpenMode { import, trialRun };

// An updatable cursor over the rows of one table (a dynaset).
class ResultSet {
 public:
  virtual ~ResultSet() = default;

  // True once the cursor has passed the last row (at once when empty).
  virtual bool atEnd() const = 0;
  virtual void moveNext() = 0;
  // The current row's value of `column` (the edited value while the row is
  // being edited). Throws when there is no such column or no current row.
  virtual Value field(std::string_view column) const = 0;

  // Makes the current row, or a new empty row, editable.
  virtual void edit() = 0;
  virtual void addNew() = 0;
  // Holds `value` for the row being edited. Money is stored rounded to four
  // decimals, dates as "yyyy-mm-dd", booleans as 1 and 0.
  virtual void setField(std::string_view column, const Value& value) = 0;
  // Stores the edited or new row. An edit whose fields all hold, by the
  // storage rules, the values the row had as read stores nothing and sends
  // nothing: the row is the same either way. A failure may be raised by the
  // next operation on the database instead (see Database::executeLater).
  virtual void update() = 0;
  virtual void close() = 0;
};

class Database {
 public:
  virtual ~Database() = default;

  // Opens the practice database at `hostPath` exclusively for reading and
  // writing; the lock is held until close. What lies at the path decides the
  // engine: each engine built in (db/registry.h) is asked whether it
  // recognises it. A file that starts with the SQLite header is a SQLite
  // database; a connection file (its first line that is neither empty nor a
  // "#" comment is a libpq connection string) names a database on a
  // PostgreSQL server. Anything else, an empty file included, fails as
  // kDatabaseNotADb and is left as it is; a missing path fails as
  // kDatabaseCantOpen. The open never creates a file and never waits for
  // another connection.
  static std::unique_ptr<Database> Open(const std::string& hostPath, OpenMode mode = OpenMode::import);

  // Carries out one Jet SQL statement; `options` is 0 or kFailOnError.
  // Returns the number of rows the statement inserted, updated or deleted
  // (0 for other statements and for a failure that was skipped). Inside a
  // transaction, a failure with kFailOnError outside a SkipScope may
  // abandon the transaction (EndsTransaction tells).
  virtual int64_t execute(std::string_view sql, int options = 0) = 0;

  // Carries out `sql` as execute does, for a caller that needs its result
  // only later: an engine on a server sends it with its next round trip.
  // `done` receives the rows it changed. With `failed` the failure is
  // skipped as SkipFailure skips it: `failed` receives it, unless it ends
  // the transaction, and then it is raised. Without `failed`, or when it
  // ends the transaction, the failure is raised by the operation on the
  // database that learns of it. The results arrive in the order of the
  // statements, at the latest in flush(), never after rollback or close.
  virtual void executeLater(std::string_view sql, int options, std::function<void(int64_t rows)> done,
                            std::function<void(const Error&)> failed = nullptr);
  // Runs `step` in turn with the results of the statements given to
  // executeLater and the row edits stored before it: after them, at the
  // latest in flush(); dropped by rollback and close, and when one of them
  // raises its failure. This engine runs it at once.
  virtual void inTurn(std::function<void()> step) { step(); }
  // Delivers the results of every statement given to executeLater, and of
  // the row edits not yet stored.
  virtual void flush() {}
  // Opens an updatable result set over a "SELECT * FROM <table> ..." text;
  // `params` are bound to its "?" placeholders in order.
  virtual std::unique_ptr<ResultSet> openResultSet(std::string_view sql,
                                                   const std::vector<Value>& params = {}) = 0;
  // Opens a result set over each of several "SELECT * FROM <table> ..."
  // texts, as openResultSet does one after the other: an engine on a server
  // reads them in one round trip.
  virtual std::vector<std::unique_ptr<ResultSet>> openResultSets(const std::vector<std::string>& sqls);
  // Adds a column of the date type; throws when it already exists.
  virtual void addDateField(std::string_view table, std::string_view column) = 0;

  // True when `table` has an index whose leading columns are `columns`, in
  // this order; names are compared without regard to case.
  virtual bool hasIndexOn(std::string_view table, const std::vector<std::string>& columns) = 0;

  // The columns of `table` in their order, as stored; empty when there is
  // no such table.
  virtual std::vector<std::string> columnsOf(std::string_view table) = 0;
  // The columns of the primary key of `table` in key order; empty when it
  // has none or the engine does not know it.
  virtual std::vector<std::string> primaryKeyOf(std::string_view table) = 0;

  // One transaction at a time; rolling back without one does nothing.
  virtual void beginTrans() = 0;
  virtual void commitTrans() = 0;
  virtual void rollback() = 0;
  virtual bool inTransaction() const = 0;

  // Rolls back an open transaction, releases the connection and its
  // exclusive lock. Safe to call twice.
  virtual void close() = 0;

  // While a SkipScope lives, the caller skips the failures of the
  // operations on the database (SkipFailure opens one): the engine runs each
  // so that its failure takes back exactly that operation and leaves the
  // transaction usable, which costs a server a savepoint per operation.
  // Scopes may nest.
  class SkipScope {
   public:
    explicit SkipScope(Database& db) : db_(db) {
      if (db_.skipScopes_++ == 0) db_.skipFailures(true);
    }
    ~SkipScope() {
      if (--db_.skipScopes_ == 0) db_.skipFailures(false);
    }
    SkipScope(const SkipScope&) = delete;
    SkipScope& operator=(const SkipScope&) = delete;

   private:
    Database& db_;
  };

 protected:
  // The first SkipScope opens (`on`), or the last one closes.
  virtual void skipFailures(bool on) { (void)on; }

 private:
  int skipScopes_ = 0;
};

// True when what lies at `hostPath` is a connection file that holds a
// password and that its group or others may read: the user is to be
// warned, and the database opens all the same (shared drives often cannot
// keep a file's mode).
bool ShowsPasswordToOthers(const std::string& hostPath);

// True when `error`, raised by an operation on `db`, means that the engine
// abandoned the open transaction or the file. Callers that skip failing
// statements must not skip such an error: the file's import can no longer
// be completed.
bool EndsTransaction(const Error& error, const Database& db);

// Runs `step`, an operation on `db`, whose failure the caller skips, in a
// SkipScope: the error it raises is returned instead, unless it ends the
// transaction (EndsTransaction), which is raised again. Empty when the step
// succeeded.
template <typename Step>
std::optional<Error> SkipFailure(Database& db, Step&& step) {
  Database::SkipScope scope(db);
  try {
    step();
    return std::nullopt;
  } catch (const Error& error) {
    if (EndsTransaction(error, db)) throw;
    return error;
  }
}

}  // namespace tu::db
