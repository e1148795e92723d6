#include "db/odbc/server_engine.h"

#include <unordered_map>
#include <utility>

#include "db/engine.h"
#include "db/odbc/server_batch.h"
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
  return EachPlaceholder(sql, [&params](size_t n) {
    const std::optional<std::string> type = n < params.size() ? CastTypeOf(params[n].sqlType) : std::nullopt;
    return type ? "CAST(? AS " + *type + ")" : std::string("?");
  });
}

server::TextRows TextRowsOf(Rows rows) {
  server::TextRows out;
  out.values = std::move(rows.rows);
  return out;
}

struct Column : RowColumn {
  SQLSMALLINT sqlType;
};

// A row's physical address and version, as the server engine identifies it;
// `storing`: an edit of the row is on its way, and the server sends back the
// row as it stored it.
struct Address {
  std::optional<std::string> ctid, xmin;
  bool storing = false;
};

using Field = std::optional<std::string>;

// Updatable result sets on the server: the rows read at once, each with
// its address (ctid) and version (xmin), so that an edit stores exactly the
// row that was read, also in a table without a primary key.
class ServerRows : public RowBuffer<Connection, Column, Field, Address> {
 public:
  using RowBuffer::RowBuffer;
  // A store on its way no longer writes to the rows once they are gone.
  ~ServerRows() override { *alive_ = false; }

  void close() override {
    *alive_ = false;
    RowBuffer::close();
  }

 protected:
  Value valueOf(const Field& stored, const Column& column) const override {
    return ValueOfText(stored, column.kind, column.sqlType);
  }
  Field storedOf(const Value& value, const Column& column) const override {
    return ParameterOf(StorableValue(value, column.kind), Binding::inferred).text;
  }

  // The edited fields of the current row, sent with the next round trip.
  // Inside the file's transaction the tables are locked, so the address
  // names the row read; outside one, the version makes sure that nobody
  // changed the row in between.
  void storeEdit(Row& row, const std::vector<size_t>& changed) override {
    Statement statement{"UPDATE " + QuoteName(table()) + " SET "};
    for (size_t i : changed) {
      statement.sql += (statement.params.empty() ? "" : ", ") + QuoteName(columns()[i].name) + " = ?";
      statement.params.push_back(parameterOf(i));
    }
    statement.sql += " WHERE ctid = ?";
    statement.params.push_back({row.address.ctid});
    if (!connection().inTransaction()) {
      statement.sql += " AND xmin = ?";
      statement.params.push_back({row.address.xmin});
    }
    statement.sql += " RETURNING ctid, xmin, *";
    row.address.storing = true;
    // The row as the server stored it, at its new address.
    auto stored = [alive = alive_, row = &row, sql = statement.sql](const std::vector<Rows>& results) {
      if (results.empty() || results.back().rows.size() != 1)
        throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht oder geändert worden").withContext(sql);
      if (!*alive) return;
      const std::vector<Field>& fields = results.back().rows.front();
      row->address = {fields.at(0), fields.at(1), false};
      row->values.assign(fields.begin() + 2, fields.end());
    };
    connection().runLater({std::move(statement)}, connection().skippingFailures(), Connection::Later{stored});
  }

  void settle(const Row& row) const override {
    if (row.address.storing) connection().flush();
  }

  void storeNew(const std::vector<size_t>& changed) override {
    Statement statement{insertStatement(changed)};
    for (size_t i : changed) statement.params.push_back(parameterOf(i));
    connection().runLater({std::move(statement)}, connection().skippingFailures(),
                          Connection::Later{[](const std::vector<Rows>&) {}});
  }

 private:
  // Money as SQL_DECIMAL, everything else as text whose type the server
  // takes from the column.
  Parameter parameterOf(size_t i) const {
    const Field& field = buffered(i);
    const SQLSMALLINT type = field && columns()[i].kind == ColumnKind::money ? SQL_DECIMAL : SQL_WVARCHAR;
    return {field, type};
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The result set of `query` over its `result`: the row's address and
// version, then its fields.
std::unique_ptr<ResultSet> RowsOf(const std::shared_ptr<Connection>& connection, const JetQuery& query,
                                  Rows result) {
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
  return std::make_unique<ServerRows>(connection, query.table->name, std::move(columns), std::move(rows));
}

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
      if (statement.shape && !(guarded && connection().inTransaction()))
        return connection().runPrepared(shaped(*statement.shape, statement.statements.front())).changed;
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
    return RowsOf(sharedConnection(), query, std::move(results.at(0)));
  }

  // A statement with literals goes out in its shape, the others as they
  // stand; a query in its shape where it has one.
  std::vector<Statement> commandsOf(JetStatement translated) const override {
    if (translated.shape) return {shaped(*translated.shape, std::move(translated.statements.front()))};
    std::vector<Statement> statements;
    for (std::string& sql : translated.statements) statements.push_back(Statement{std::move(sql)});
    return statements;
  }
  Statement queryCommand(const JetQuery& query) const override {
    Statement statement = query.shape ? shaped(*query.shape, query.sql) : Statement{query.sql};
    statement.reads = true;
    return statement;
  }
  std::unique_ptr<ResultSet> resultSetOf(const JetQuery& query, Rows result) override {
    return RowsOf(sharedConnection(), query, std::move(result));
  }
  // Statements prepared for the old tables are prepared again.
  void schemaChanged() override {
    ServerEngine::schemaChanged();
    connection().forgetPrepared();
  }

  // A statement in its shape, its literals bound, as the trace shows it
  // written; the typed text of a shape is made once for each way its
  // literals are typed.
  Statement shaped(const JetShape& shape, std::string written) const {
    Statement statement{"", {}, std::move(written)};
    std::string key = shape.sql + '\x1F';
    for (const JetLiteral& literal : shape.literals) {
      const Parameter& param = statement.params.emplace_back(ParameterOf(literal));
      key += param.sqlType == SQL_INTEGER ? 'i' : param.sqlType == SQL_NUMERIC || param.sqlType == SQL_DOUBLE ? 'n' : 't';
    }
    auto [typed, added] = typed_.try_emplace(std::move(key));
    if (added) typed->second = Typed(shape.sql, statement.params);
    statement.sql = typed->second;
    return statement;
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


 private:
  mutable std::unordered_map<std::string, std::string> typed_;  // shape and literal types -> typed text
};

}  // namespace

std::unique_ptr<Database> OpenServerSession(std::shared_ptr<Connection> connection) {
  connection->sendTogether(std::make_unique<ServerBatch>());
  auto session = std::make_unique<ServerSession>(std::move(connection));
  session->open();
  return session;
}

}  // namespace tu::db::odbc
