#include "db/odbc/server_engine.h"

#include <utility>

#include "db/engine.h"
#include "db/odbc/values.h"
#include "db/row_buffer.h"
#include "db/server/dialect.h"
#include "db/server/lock.h"
#include "db/server/server_engine.h"
#include "db/server/session.h"
#include "db/storage.h"

namespace tu::db::odbc {

namespace {

// The server's dialect, with ODBC's "?" for each parameter; a statement
// with literals comes in its shape too, which the driver prepares once on
// the server.
class ServerDialect : public server::PostgresDialect {
 public:
  std::string parameter(int) const override { return "?"; }
  bool literalsAsParameters() const override { return true; }
};

// The statements as one text: the driver sends them in one round trip (its
// own parameters written in as literals), and the server runs them in order
// and stops at the first that fails.
std::vector<Rows> Together(Connection& connection, const std::vector<std::string>& statements,
                           std::vector<Parameter> params = {}) {
  Statement statement{"", std::move(params)};
  for (const std::string& sql : statements) statement.sql += (statement.sql.empty() ? "" : "; ") + sql;
  return connection.run(statement);
}

// The statements of one Jet statement, inside a transaction under a
// savepoint when `guarded` (server::UnderSavepointWhen: the caller skips
// their failure), so that a failure takes back exactly these; outside one
// the server takes one text as one implicit transaction. The rows of each.
std::vector<Rows> Guarded(Connection& connection, bool guarded, const std::vector<std::string>& statements,
                          std::vector<Parameter> params = {}) {
  if (!connection.inTransaction() || !guarded) return Together(connection, statements, std::move(params));
  std::vector<Rows> results;
  try {
    results = Together(connection, server::UnderSavepoint(statements), std::move(params));
  } catch (const Error&) {
    if (connection.isOpen()) {
      try {
        Together(connection, server::UndoSavepoint());
      } catch (const Error&) {
        // The driver or the server has ended the transaction; the caller
        // sees the first error.
        connection.transactionLost();
      }
    }
    throw;
  }
  if (results.size() < 2) return results;
  return std::vector<Rows>(results.begin() + 1, results.end() - 1);
}

// The shape's placeholders with the types of their parameters: psqlODBC
// prepares a statement before its parameters are bound, so the server would
// take each as of unknown type. Numbers are cast to their SQL type, a
// string stays unknown, for the server to infer as from a literal.
std::string Typed(const std::string& sql, const std::vector<Parameter>& params) {
  std::string out;
  size_t next = 0;
  char quote = 0;
  for (const char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?' && next < params.size()) {
      const SQLSMALLINT type = params[next++].sqlType;
      if (type == SQL_INTEGER || type == SQL_NUMERIC || type == SQL_DOUBLE) {
        out += std::string("CAST(? AS ") + (type == SQL_INTEGER ? "integer" : "numeric") + ")";
        continue;
      }
    }
    out += c;
  }
  return out;
}

server::TextRows TextRowsOf(Rows rows) {
  server::TextRows out;
  out.values = std::move(rows.rows);
  return out;
}

struct Column : RowColumn {
  SQLSMALLINT sqlType;
};

// A row's physical address and version, as the server engine identifies it.
struct Address {
  std::optional<std::string> ctid, xmin;
};

using Field = std::optional<std::string>;

// Updatable result sets on the server: the rows read at once, each with
// its address (ctid) and version (xmin), so that an edit stores exactly the
// row that was read, also in a table without a primary key.
class ServerRows : public RowBuffer<Connection, Column, Field, Address> {
 public:
  using RowBuffer::RowBuffer;

 protected:
  Value valueOf(const Field& stored, const Column& column) const override {
    return ValueOfText(stored, column.kind, column.sqlType);
  }
  Field storedOf(const Value& value, const Column& column) const override {
    return ParameterOf(StorableValue(value, column.kind), Binding::inferred).text;
  }

  // Inside the file's transaction the tables are locked, so the address
  // names the row read; outside one, the version makes sure that nobody
  // changed the row in between.
  void storeEdit(Row& row, const std::vector<size_t>& changed) override {
    std::string sql = "UPDATE " + QuoteName(table()) + " SET ";
    std::vector<Parameter> params;
    for (size_t i : changed) {
      sql += (params.empty() ? "" : ", ") + QuoteName(columns()[i].name) + " = ?";
      params.push_back(parameterOf(i));
    }
    sql += " WHERE ctid = ?";
    params.push_back({row.address.ctid});
    if (!connection().inTransaction()) {
      sql += " AND xmin = ?";
      params.push_back({row.address.xmin});
    }
    sql += " RETURNING ctid, xmin, *";
    std::vector<Rows> stored = Guarded(connection(), connection().skippingFailures(), {sql}, std::move(params));
    if (stored.empty() || stored.back().rows.size() != 1)
      throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht oder geändert worden").withContext(sql);
    // The row as the server stored it, at its new address.
    std::vector<Field>& fields = stored.back().rows.front();
    row.address = {fields.at(0), fields.at(1)};
    row.values.assign(fields.begin() + 2, fields.end());
  }

  void storeNew(const std::vector<size_t>& changed) override {
    std::vector<Parameter> params;
    for (size_t i : changed) params.push_back(parameterOf(i));
    Guarded(connection(), connection().skippingFailures(), {insertStatement(changed)}, std::move(params));
  }

 private:
  // Money as SQL_DECIMAL, everything else as text whose type the server
  // takes from the column.
  Parameter parameterOf(size_t i) const {
    const Field& field = buffered(i);
    const SQLSMALLINT type = field && columns()[i].kind == ColumnKind::money ? SQL_DECIMAL : SQL_WVARCHAR;
    return {field, type};
  }
};

class ServerSession : public server::ServerEngine<Connection, ServerDialect> {
 public:
  explicit ServerSession(std::shared_ptr<Connection> connection)
      : ServerEngine("Datenbankserver", std::move(connection)) {}

 protected:
  server::RunSql runSql() override {
    return [this](const std::vector<std::string>& statements) {
      std::vector<server::TextRows> rows;
      for (Rows& result : Together(connection(), statements)) rows.push_back(TextRowsOf(std::move(result)));
      return rows;
    };
  }
  void runOne(const std::string& sql, bool guarded) override { Guarded(connection(), guarded, {sql}); }

  // A statement in its shape is prepared once for every statement of that
  // shape (the server plans it once), its literals bound, where it needs
  // no savepoint of its own; the others go out as written, with their
  // savepoints in one round trip.
  int64_t run(JetStatement statement, const std::string& jet, int options) override {
    try {
      const bool guarded = server::UnderSavepointWhen(connection().skippingFailures(), options);
      if (statement.shape && !(guarded && connection().inTransaction())) {
        Statement shaped{"", {}, std::move(statement.statements.front())};
        for (const JetLiteral& literal : statement.shape->literals) shaped.params.push_back(ParameterOf(literal));
        shaped.sql = Typed(statement.shape->sql, shaped.params);
        return connection().runPrepared(shaped).changed;
      }
      const std::vector<Rows> results = Guarded(connection(), guarded, statement.statements);
      return results.empty() ? 0 : results.back().changed;
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
  }

  std::unique_ptr<ResultSet> openRows(const JetQuery& query, const std::vector<Value>& params,
                                      const std::string& jet) override {
    std::vector<Parameter> bound;
    for (const Value& value : params) bound.push_back(ParameterOf(value, Binding::inferred));
    std::vector<Rows> results;
    try {
      results = Guarded(connection(), connection().skippingFailures(), {query.sql}, std::move(bound));
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
    Rows& result = results.at(0);
    std::vector<Column> columns;
    for (size_t i = 2; i < result.columns.size(); ++i) {
      const ColumnInfo* info = query.table->findColumn(result.columns[i].name);
      columns.push_back({{result.columns[i].name, info ? info->kind : ColumnKind::other}, result.columns[i].sqlType});
    }
    std::vector<ServerRows::Row> rows;
    rows.reserve(result.rows.size());
    for (std::vector<Field>& fields : result.rows) {
      ServerRows::Row row{{fields.at(0), fields.at(1)}, {}};
      row.values.assign(std::make_move_iterator(fields.begin() + 2), std::make_move_iterator(fields.end()));
      rows.push_back(std::move(row));
    }
    return std::make_unique<ServerRows>(sharedConnection(), query.table->name, std::move(columns), std::move(rows));
  }

  // Autocommit off; the driver sends BEGIN with the lock statement.
  void beginOnConnection() override {
    // The tables of the import only (db/server/lock.h).
    const std::string lock = server::LockTablesStatement(schema());
    connection().begin();
    if (lock.empty()) return;
    try {
      Together(connection(), {lock});
    } catch (const Error&) {
      if (connection().isOpen()) connection().rollback();
      throw;
    }
  }

};

}  // namespace

std::unique_ptr<Database> OpenServerSession(std::shared_ptr<Connection> connection) {
  auto session = std::make_unique<ServerSession>(std::move(connection));
  session->open();
  return session;
}

}  // namespace tu::db::odbc
