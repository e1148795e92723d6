#include "db/postgres/result_set.h"

#include <utility>

#include "db/postgres/values.h"
#include "db/row_buffer.h"
#include "platform/text.h"

namespace tu::db::postgres {

namespace {

// A column with the server's type, which tells how its text reads.
struct Column : RowColumn {
  Oid type;
};

// A row's physical address and version, as the server sent them.
struct Address {
  std::string ctid, xmin;
};

class PostgresResultSet : public RowBuffer<Connection, Column, Text, Address> {
 public:
  using RowBuffer::RowBuffer;

  // The row `row` of `result`: its address and version, then its fields.
  static Row RowOf(const Result& result, int row, size_t fields) {
    Row out{{result.text(row, 0), result.text(row, 1)}, {}};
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

  // The edited fields of the current row. Inside the file's transaction the
  // tables are locked, so the address names the row read; outside one, the
  // version makes sure that nobody changed the row in between.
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
    const Result stored = connection().run(command);
    if (stored.rows() != 1)
      throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht oder geändert worden").withContext(command.sql);
    // The row as the server stored it, at its new address.
    if (stored.columns() == static_cast<int>(columns().size()) + 2) {
      row = RowOf(stored, 0, columns().size());
    } else {
      row.address = {stored.text(0, 0), stored.text(0, 1)};
      for (size_t i : changed) row.values[i] = buffered(i);
    }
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
    connection().run(command);
  }
};

}  // namespace

std::unique_ptr<ResultSet> OpenPostgresResultSet(const std::shared_ptr<Connection>& connection,
                                                 const JetQuery& query, const std::vector<Value>& params,
                                                 const std::string& jet) {
  Command command{query.sql, {}, !params.empty()};
  for (const Value& value : params) command.params.push_back(ParameterText(value));
  Result result;
  try {
    result = connection->run(command);
  } catch (const Error& error) {
    throw error.withContext(jet);
  }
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

}  // namespace tu::db::postgres
