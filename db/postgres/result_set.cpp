#include "db/postgres/result_set.h"

#include <utility>

#include "base/text.h"
#include "db/engine_errors.h"
#include "db/postgres/values.h"
#include "db/row_buffer.h"

namespace tu::db::postgres {

namespace {

// A column with the server's type, which tells how its text reads.
struct Column : RowColumn {
  Oid type;
};

// A row's physical address and version, as the server sent them;
// `storing`: an edit of the row is on its way, and the server sends back
// the row as it stored it.
struct Address {
  std::string ctid, xmin;
  bool storing = false;
};

class PostgresResultSet : public RowBuffer<Connection, Column, Text, Address> {
 public:
  using RowBuffer::RowBuffer;
  // A store on its way no longer writes to the rows once they are gone.
  ~PostgresResultSet() override { *alive_ = false; }

  void close() override {
    *alive_ = false;
    RowBuffer::close();
  }

  // The row `row` of `result`: its address and version, then its fields.
  static Row RowOf(const Result& result, int row, size_t fields) {
    Row out{{result.text(row, 0), result.text(row, 1), false}, {}};
    out.values.reserve(fields);
    for (size_t i = 0; i < fields; ++i) {
      const char* text = result.text(row, static_cast<int>(i) + 2);
      out.values.push_back(text ? Text(text) : std::nullopt);
    }
    return out;
  }

 protected:
  Value valueOf(const Text& text, const Column& column) const override {
    return ValueOfText(text ? text->c_str() : nullptr, column.kind, column.type);
  }
  Text storedOf(const Value& value, const Column& column) const override { return StoredText(value, column.kind); }

  // The edited fields of the current row, sent with the next round trip.
  // Inside the file's transaction the tables are locked, so the address
  // names the row read; outside one, the version makes sure that nobody
  // changed the row in between.
  void storeEdit(Row& row, const std::vector<size_t>& changed) override {
    Command command{"UPDATE " + QuoteName(table()) + " SET ", {}, true};
    for (size_t i : changed) {
      command.sql += (command.params.empty() ? "" : ", ") + QuoteName(columns()[i].name) + " = $" +
                     std::to_string(command.params.size() + 1);
      command.params.push_back(buffered(i));
    }
    command.params.push_back(row.address.ctid);
    command.sql += " WHERE ctid = $" + std::to_string(command.params.size());
    if (!connection().inTransaction()) {
      command.params.push_back(row.address.xmin);
      command.sql += " AND xmin = $" + std::to_string(command.params.size());
    }
    command.sql += " RETURNING ctid, xmin, *";
    row.address.storing = true;
    // The row as the server stored it, at its new address.
    auto stored = [alive = alive_, row = &row, changed, sent = buffer(), fields = columns().size(),
                   sql = command.sql](const std::vector<Result>& results) {
      const Result& result = results.front();
      if (result.rows() != 1)
        throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht oder geändert worden").withContext(sql);
      if (!*alive) return;
      if (result.columns() == static_cast<int>(fields) + 2) {
        *row = RowOf(result, 0, fields);
      } else {
        row->address = {result.text(0, 0), result.text(0, 1), false};
        for (size_t i : changed) row->values[i] = sent[i];
      }
    };
    connection().runLater({std::move(command)}, connection().skippingFailures(), Connection::Later{stored});
  }

  void settle(const Row& row) const override {
    if (row.address.storing) connection().flush();
  }

  void storeNew(const std::vector<size_t>& changed) override {
    Command command{"INSERT INTO " + QuoteName(table()), {}, true};
    if (changed.empty()) {
      command.sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t i : changed) {
        command.params.push_back(buffered(i));
        names += (names.empty() ? "" : ", ") + QuoteName(columns()[i].name);
        marks += (marks.empty() ? "$" : ", $") + std::to_string(command.params.size());
      }
      command.sql += " (" + names + ") VALUES (" + marks + ")";
    }
    connection().runLater({std::move(command)}, connection().skippingFailures(),
                          Connection::Later{[](const std::vector<Result>&) {}});
  }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

Command QueryCommand(const JetQuery& query, const std::vector<Value>& params) {
  Command command{query.sql, {}, !params.empty()};
  for (const Value& value : params) command.params.push_back(ParameterText(value));
  if (query.shape) {
    // The query in its shape, prepared once for every query of it.
    command.shown = query.sql;
    command.sql = query.shape->sql;
    command.keep = true;
    command.types.assign(command.params.size(), 0);
    for (const JetLiteral& literal : query.shape->literals) {
      command.params.emplace_back(literal.value);
      command.types.push_back(LiteralType(literal));
    }
  }
  return command;
}

std::unique_ptr<ResultSet> ResultSetOf(const std::shared_ptr<Connection>& connection, const JetQuery& query,
                                       const Result& result) {
  std::vector<Column> columns;
  for (int i = 2; i < result.columns(); ++i) {
    const std::string name = result.name(i);
    const ColumnInfo* info = query.table->findColumn(name);
    columns.push_back({{name, info ? info->kind : ColumnKind::other}, result.type(i)});
  }
  std::vector<PostgresResultSet::Row> rows;
  rows.reserve(static_cast<size_t>(result.rows()));
  for (int r = 0; r < result.rows(); ++r) rows.push_back(PostgresResultSet::RowOf(result, r, columns.size()));
  return std::make_unique<PostgresResultSet>(connection, query.table->name, std::move(columns), std::move(rows));
}

std::unique_ptr<ResultSet> OpenPostgresResultSet(const std::shared_ptr<Connection>& connection,
                                                 const JetQuery& query, const std::vector<Value>& params,
                                                 const std::string& jet) {
  Result result;
  try {
    result = connection->run(QueryCommand(query, params), connection->skippingFailures());
  } catch (const Error& error) {
    throw error.withContext(jet);
  }
  return ResultSetOf(connection, query, result);
}

}  // namespace tu::db::postgres
