#include "db/odbc/access_engine.h"

#include <algorithm>
#include <map>
#include <utility>

#include "db/engine.h"
#include "db/jet/shape.h"
#include "db/jet/token_text.h"
#include "db/jet/tokenizer.h"
#include "db/odbc/values.h"
#include "db/row_buffer.h"
#include "db/storage.h"

namespace tu::db::odbc {

namespace {

using Field = std::optional<std::string>;

// "[name]" with "]" doubled: a name as Jet reads it whatever it holds.
std::string Bracketed(const std::string& name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

// Access speaks Jet SQL: every construct is written as it is. The engine
// passes statements through without translating them, so this is used for
// nothing but the names it writes itself.
class JetDialect : public Dialect {
 public:
  std::string functionName(std::string_view) const override { return {}; }
  Wrap currency() const override { return {}; }
  std::string textOperand(const std::string& column) const override { return column; }
  std::string orderKey(const std::string& column, const ColumnInfo&) const override { return column; }
  std::string parameter(int) const override { return "?"; }
  std::string indexName(const TableInfo&, const std::string& name) const override { return name; }
  bool isKeyword(std::string_view) const override { return false; }
  std::string rowIdentity(const TableInfo&) const override { return {}; }
};

struct Column : RowColumn {
  SQLSMALLINT sqlType;
};

// Where a row is found again: by the values of the table's key, or by its
// position in the driver's cursor where the table has no key.
struct Address {
  std::vector<Field> key;
  size_t position = 0;
};

// Updatable result sets on Access: the rows read at once. An edit stores
// exactly the row read: by the table's key where it has one, else through
// the driver's positioned update on the cursor that read the row, which
// stays open for as long as the result set. A new row is an INSERT.
class AccessRows : public RowBuffer<Connection, Column, Field, Address> {
 public:
  AccessRows(std::shared_ptr<Connection> connection, std::string table, std::vector<Column> columns,
             std::vector<Row> rows, std::vector<size_t> key, std::optional<Cursor> cursor)
      : RowBuffer(std::move(connection), std::move(table), std::move(columns), std::move(rows)),
        key_(std::move(key)), cursor_(std::move(cursor)) {}

 protected:
  Value valueOf(const Field& stored, const Column& column) const override {
    return ValueOfText(stored, column.kind, column.sqlType);
  }
  Field storedOf(const Value& value, const Column& column) const override {
    return ParameterOf(StorableValue(value, column.kind), Binding::typed).text;
  }

  void storeEdit(Row& row, const std::vector<size_t>& changed) override {
    if (key_.empty()) {
      std::vector<std::optional<Parameter>> fields(columns().size());
      for (size_t i : changed) fields[i] = parameterOf(i, buffered(i));
      connection().updateAt(*cursor_, row.address.position, fields);
    } else {
      std::string sql = "UPDATE " + Bracketed(table()) + " SET ";
      std::vector<Parameter> params;
      for (size_t i : changed) {
        sql += (params.empty() ? "" : ", ") + Bracketed(columns()[i].name) + " = ?";
        params.push_back(parameterOf(i, buffered(i)));
      }
      for (size_t k = 0; k < key_.size(); ++k) {
        sql += std::string(k ? " AND " : " WHERE ") + Bracketed(columns()[key_[k]].name) + " = ?";
        params.push_back(parameterOf(key_[k], row.address.key[k]));
      }
      const Rows stored = connection().runPrepared({sql, std::move(params)});
      if (stored.changed != 1)
        throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht oder geändert worden").withContext(sql);
      for (size_t k = 0; k < key_.size(); ++k) row.address.key[k] = buffered(key_[k]);
    }
    for (size_t i : changed) row.values[i] = buffered(i);
  }

  void storeNew(const std::vector<size_t>& changed) override {
    std::string names, marks;
    std::vector<Parameter> params;
    for (size_t i : changed) {
      names += (names.empty() ? "" : ", ") + Bracketed(columns()[i].name);
      marks += marks.empty() ? "?" : ", ?";
      params.push_back(parameterOf(i, buffered(i)));
    }
    // Jet takes no DEFAULT VALUES: a row of defaults names its first column.
    if (changed.empty() && !columns().empty()) {
      names = Bracketed(columns().front().name);
      marks = "DEFAULT";
    }
    connection().runPrepared(
        {"INSERT INTO " + Bracketed(table()) + " (" + names + ") VALUES (" + marks + ")", std::move(params)});
  }

 private:
  // A value for column `i` with the SQL type of what it holds.
  Parameter parameterOf(size_t i, const Field& field) const {
    return ParameterOf(valueOf(field, columns()[i]), Binding::typed);
  }

  std::vector<size_t> key_;  // the key's columns, by index; empty for none
  std::optional<Cursor> cursor_;
};

class AccessSession : public EngineOn<Connection> {
 public:
  explicit AccessSession(std::shared_ptr<Connection> connection)
      : EngineOn("Datenbankmodul", std::move(connection)) {}

 protected:
  const Schema& schema() override {
    if (stale_) {
      readCatalog();
      stale_ = false;
    }
    return schema_;
  }
  void schemaChanged() override {
    stale_ = true;
    connection().forgetPrepared();
  }
  const Dialect& dialect() const override { return dialect_; }

  // As written: Jet SQL is Access's own. A statement that reads or changes
  // rows goes out in its shape, the literals as typed parameters.
  JetStatement translate(const std::string& jet) override {
    const TokenText tokens(jet);
    const bool changesSchema = tokens.isAnyKeyword(0, {"CREATE", "DROP", "ALTER"}) ||
                               (tokens.isKeyword(0, "SELECT") && tokens.findAtTopLevel("INTO", 0) != TokenText::npos);
    return JetStatement{{jet}, changesSchema ? std::nullopt : ShapeAsWritten(jet), changesSchema};
  }

  JetQuery translateQuery(const std::string& jet) override {
    const TokenText tokens(jet);
    if (!tokens.isKeyword(0, "SELECT") || !tokens.isSymbol(1, "*") || !tokens.isKeyword(2, "FROM") ||
        !tokens.isName(3)) {
      throw EngineError(kDatabaseFailed,
                        "Ein Datensatz kann nur über \"SELECT * FROM <Tabelle> [WHERE ...] [ORDER BY ...]\" geöffnet "
                        "werden");
    }
    const TableInfo* table = schema().findTable(tokens[3].text);
    if (!table) throw MissingTableError(tokens[3].text);
    return JetQuery{jet, table, std::nullopt};
  }

  int64_t run(JetStatement statement, const std::string& jet, int) override {
    int64_t changed = 0;
    try {
      if (statement.shape) {
        Statement shaped{std::move(statement.shape->sql), {}, jet};
        for (const JetLiteral& literal : statement.shape->literals) shaped.params.push_back(ParameterOf(literal));
        return connection().runPrepared(shaped).changed;
      }
      for (const std::string& sql : statement.statements) changed = connection().run({sql}).front().changed;
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
    return changed;
  }

  std::unique_ptr<ResultSet> openRows(const JetQuery& query, const std::vector<Value>& params,
                                      const std::string& jet) override {
    Statement statement{query.sql, {}};
    for (const Value& value : params) statement.params.push_back(ParameterOf(value, Binding::typed));
    const std::vector<std::string>& keyNames = keys_[query.table->name];
    std::optional<Cursor> cursor;
    Rows result;
    try {
      if (keyNames.empty()) {
        cursor = connection().openCursor(statement);
        result = cursor->rows;
      } else {
        result = connection().runPrepared(statement);
      }
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
    std::vector<Column> columns;
    for (const Rows::Column& column : result.columns) {
      const ColumnInfo* info = query.table->findColumn(column.name);
      columns.push_back({{column.name, info ? info->kind : ColumnKind::other}, column.sqlType});
    }
    std::vector<size_t> key;
    for (const std::string& name : keyNames) {
      const auto at = std::find_if(columns.begin(), columns.end(),
                                   [&](const Column& column) { return EqualsNoCase(column.name, name); });
      if (at == columns.end()) throw EngineError(kDatabaseFailed, "Der Schlüssel " + name + " fehlt").withContext(jet);
      key.push_back(static_cast<size_t>(at - columns.begin()));
    }
    std::vector<AccessRows::Row> rows;
    rows.reserve(result.rows.size());
    for (size_t r = 0; r < result.rows.size(); ++r) {
      AccessRows::Row row{{{}, r}, std::move(result.rows[r])};
      for (size_t k : key) row.address.key.push_back(row.values.at(k));
      rows.push_back(std::move(row));
    }
    return std::make_unique<AccessRows>(sharedConnection(), query.table->name, std::move(columns), std::move(rows),
                                        std::move(key), std::move(cursor));
  }

  void addDateColumn(const std::string& table, std::string_view column) override {
    const std::string sql = "ALTER TABLE " + Bracketed(table) + " ADD COLUMN " + Bracketed(std::string(column)) +
                            " DATETIME";
    try {
      connection().run({sql});
    } catch (const Error& error) {
      throw error.withContext(sql);
    }
  }

  std::vector<std::string> indexColumns(const std::string& index) override {
    const auto found = indexColumns_.find(index);
    return found == indexColumns_.end() ? std::vector<std::string>{} : found->second;
  }

  void beginOnConnection() override { connection().begin(); }

 private:
  // The tables with their columns, indexes and keys, from the driver's
  // catalog functions. Index names are kept as "<table>.<index>": Jet's
  // belong to their table.
  void readCatalog() {
    Schema schema;
    std::unordered_map<std::string, std::vector<std::string>> indexColumns, keys;
    for (const auto& tableRow : connection().catalog(CatalogCall::tables).rows) {
      if (tableRow.size() < 3 || !tableRow[2]) continue;
      TableInfo table;
      table.name = *tableRow[2];
      for (const auto& row : connection().catalog(CatalogCall::columns, table.name).rows) {
        if (row.size() < 6 || !row[3]) continue;
        const std::string type = row[5].value_or("");
        table.addColumn(ColumnInfo{*row[3], type, KindOfDeclaredType(type)});
      }
      std::map<std::pair<std::string, int>, std::string> ordered;  // (index, position) -> column
      for (const auto& row : connection().catalog(CatalogCall::indexes, table.name).rows) {
        if (row.size() < 9 || !row[5] || !row[8]) continue;  // the table's statistics row has no index
        ordered[{*row[5], std::atoi(row[7].value_or("0").c_str())}] = *row[8];
      }
      for (const auto& [at, column] : ordered) {
        const std::string index = table.name + "." + at.first;
        auto [entry, added] = indexColumns.try_emplace(index);
        if (added) table.indexes.push_back(index);
        entry->second.push_back(column);
      }
      for (const auto& row : connection().catalog(CatalogCall::rowIdentity, table.name).rows) {
        if (row.size() >= 2 && row[1]) keys[table.name].push_back(*row[1]);
      }
      // The driver's best identifier of a row is the table's primary key,
      // as Jet names it; a table without one has none.
      table.primaryKey = keys[table.name];
      schema.addTable(std::move(table));
    }
    schema_ = std::move(schema);
    indexColumns_ = std::move(indexColumns);
    keys_ = std::move(keys);
  }

  JetDialect dialect_;
  Schema schema_;
  std::unordered_map<std::string, std::vector<std::string>> indexColumns_, keys_;
  bool stale_ = true;
};

}  // namespace

std::unique_ptr<Database> OpenAccessSession(std::shared_ptr<Connection> connection) {
  return std::make_unique<AccessSession>(std::move(connection));
}

}  // namespace tu::db::odbc
