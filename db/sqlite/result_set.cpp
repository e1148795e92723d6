#include "db/sqlite/result_set.h"

#include <optional>
#include <utility>

#include "base/text.h"
#include "db/engine_errors.h"
#include "db/row_buffer.h"
#include "db/sqlite/values.h"

namespace tu::db::sqlite {

namespace {

using Column = RowColumn;

class SqliteResultSet : public RowBuffer<Connection, Column, Stored, int64_t> {
 public:
  using RowBuffer::RowBuffer;

 protected:
  Value valueOf(const Stored& stored, const Column& column) const override { return ValueOf(stored, column.kind); }
  Stored storedOf(const Value& value, const Column& column) const override { return StoredOf(value, column.kind); }

  // By the rowid, then the row as the database stored it.
  void storeEdit(Row& row, const std::vector<size_t>& changed) override {
    std::string sql = "UPDATE " + QuoteName(table()) + " SET ";
    for (size_t k = 0; k < changed.size(); ++k) sql += (k ? ", " : "") + QuoteName(columns()[changed[k]].name) + " = ?";
    sql += " WHERE rowid = ?";
    sqlite3_stmt* statement = connection().cached(sql);
    bindAll(statement, changed, sql);
    sqlite3_bind_int64(statement, static_cast<int>(changed.size()) + 1, row.address);
    step(statement, sql);
    if (sqlite3_changes(connection().db) != 1)
      throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht worden").withContext(sql);
    row.values = buffer();
    reread(row);
  }

  void storeNew(const std::vector<size_t>& changed) override {
    std::string sql = "INSERT INTO " + QuoteName(table());
    if (changed.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t k = 0; k < changed.size(); ++k) {
        names += (k ? ", " : "") + QuoteName(columns()[changed[k]].name);
        marks += k ? ", ?" : "?";
      }
      sql += " (" + names + ") VALUES (" + marks + ")";
    }
    sqlite3_stmt* statement = connection().cached(sql);
    bindAll(statement, changed, sql);
    step(statement, sql);
  }

 private:
  void step(sqlite3_stmt* statement, const std::string& sql) {
    ResetOnExit reset(statement);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw connection().errorOf(rc, sql);
  }

  void bindAll(sqlite3_stmt* statement, const std::vector<size_t>& changed, const std::string& sql) {
    int parameter = 1;
    for (size_t i : changed) {
      const int rc = Bind(statement, parameter++, buffered(i));
      if (rc != SQLITE_OK) throw connection().errorOf(rc, sql);
    }
  }

  // Takes the row as the database stored it (column affinities applied).
  void reread(Row& row) {
    const std::string sql = "SELECT * FROM " + QuoteName(table()) + " WHERE rowid = ?";
    sqlite3_stmt* statement = connection().cached(sql);
    ResetOnExit reset(statement);
    sqlite3_bind_int64(statement, 1, row.address);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW && sqlite3_column_count(statement) == static_cast<int>(columns().size())) {
      for (size_t i = 0; i < columns().size(); ++i) row.values[i] = ColumnValue(statement, static_cast<int>(i));
    } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      throw connection().errorOf(rc, sql);
    }
  }

};

}  // namespace

std::unique_ptr<ResultSet> OpenSqliteResultSet(const std::shared_ptr<Connection>& connection, const JetQuery& query,
                                               const std::vector<Value>& params, const std::string& jet) {
  Connection& c = *connection;
  int rc = SQLITE_OK;
  // A query with literals in its shape is prepared once and kept; it is
  // recorded in the trace as written where it has no parameters of its own.
  Statement own;
  sqlite3_stmt* s = nullptr;
  std::optional<ResetOnExit> reset;
  std::optional<ShownAs> traced;
  if (query.shape) {
    s = c.cached(query.shape->sql, jet);
    reset.emplace(s);
    if (!Connection::BindLiterals(s, *query.shape, static_cast<int>(params.size()))) {
      reset.reset();
      s = nullptr;
    } else if (params.empty()) {
      traced.emplace(c.trace.get(), s, query.sql);
    }
  }
  if (!s) {
    own = Statement(c.db, query.sql, rc);
    if (rc != SQLITE_OK) throw c.errorOf(rc, jet);
    s = own.get();
  }
  const int literals = s == own.get() ? 0 : static_cast<int>(query.shape->literals.size());
  if (sqlite3_bind_parameter_count(s) != static_cast<int>(params.size()) + literals)
    throw EngineError(kDatabaseFailed, "Die Zahl der Parameter passt nicht zur Abfrage").withContext(jet);
  for (size_t i = 0; i < params.size(); ++i) {
    rc = Bind(s, static_cast<int>(i) + 1, ParameterOf(params[i]));
    if (rc != SQLITE_OK) throw c.errorOf(rc, jet);
  }
  const int count = sqlite3_column_count(s);
  std::vector<Column> columns;
  for (int i = 1; i < count; ++i) {
    const char* type = sqlite3_column_decltype(s, i);
    columns.push_back(Column{sqlite3_column_name(s, i), KindOfDeclaredType(type ? type : "")});
  }
  std::vector<SqliteResultSet::Row> rows;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::vector<Stored> values;
    values.reserve(count - 1);
    for (int i = 1; i < count; ++i) values.push_back(ColumnValue(s, i));
    rows.push_back({sqlite3_column_int64(s, 0), std::move(values)});
  }
  if (rc != SQLITE_DONE) throw c.errorOf(rc, jet);
  return std::make_unique<SqliteResultSet>(connection, query.table->name, std::move(columns), std::move(rows));
}

}  // namespace tu::db::sqlite
