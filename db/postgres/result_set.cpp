#include "db/postgres/result_set.h"

#include <unordered_map>
#include <utility>

#include "db/postgres/values.h"
#include "platform/text.h"

namespace tu::db::postgres {

namespace {

// A row as the server sent it: its address and version, then its fields.
struct Row {
  std::string ctid, xmin;
  std::vector<Text> fields;
};

Row RowOf(const Result& result, int row, size_t fields) {
  Row out{result.text(row, 0), result.text(row, 1), {}};
  out.fields.reserve(fields);
  for (size_t i = 0; i < fields; ++i) {
    const char* text = result.text(row, static_cast<int>(i) + 2);
    out.fields.push_back(text ? Text(text) : std::nullopt);
  }
  return out;
}

class PostgresResultSet : public ResultSet {
 public:
  struct Column {
    std::string name;
    ColumnKind kind;
    Oid type;
  };

  PostgresResultSet(std::shared_ptr<Connection> connection, std::string table, std::vector<Column> columns,
                    std::vector<Row> rows)
      : connection_(std::move(connection)), table_(std::move(table)), columns_(std::move(columns)),
        rows_(std::move(rows)) {
    for (size_t i = 0; i < columns_.size(); ++i) byUpperName_.emplace(UpperCase(columns_[i].name), i);
  }

  bool atEnd() const override { return closed_ || current_ >= rows_.size(); }

  void moveNext() override {
    checkRow();
    editing_ = adding_ = false;  // an edit not stored is dropped
    ++current_;
  }

  Value field(std::string_view column) const override {
    const size_t i = indexOf(column);
    if (!editing_ && !adding_) checkRow();
    const Text& text = editing_ || adding_ ? pending_[i] : rows_[current_].fields[i];
    return ValueOfText(text ? text->c_str() : nullptr, columns_[i].kind, columns_[i].type);
  }

  void edit() override {
    checkRow();
    pending_ = rows_[current_].fields;
    touched_.assign(columns_.size(), false);
    editing_ = true;
    adding_ = false;
  }

  void addNew() override {
    checkOpen();
    pending_.assign(columns_.size(), std::nullopt);
    touched_.assign(columns_.size(), false);
    adding_ = true;
    editing_ = false;
  }

  void setField(std::string_view column, const Value& value) override {
    const size_t i = indexOf(column);
    if (!editing_ && !adding_)
      throw EngineError(kDatabaseMisuse, "Der Datensatz wird nicht bearbeitet (Edit oder AddNew fehlt)");
    try {
      pending_[i] = StoredText(value, columns_[i].kind);
    } catch (const Error& error) {
      throw error.withContext(columns_[i].name);
    }
    touched_[i] = true;
  }

  void update() override {
    checkOpen();
    connection_->requireOpen();
    if (!editing_ && !adding_) throw EngineError(kDatabaseMisuse, "Update ohne Edit oder AddNew");
    std::vector<size_t> changed;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (touched_[i]) changed.push_back(i);
    }
    if (adding_) {
      insert(changed);
    } else if (!changed.empty()) {
      store(changed);
    }
    editing_ = adding_ = false;
  }

  void close() override {
    closed_ = true;
    editing_ = adding_ = false;
    rows_.clear();
    pending_.clear();
  }

 private:
  void checkOpen() const {
    if (closed_) throw EngineError(kDatabaseMisuse, "Der Datensatz ist geschlossen");
  }
  void checkRow() const {
    checkOpen();
    if (current_ >= rows_.size()) throw EngineError(kDatabaseMisuse, "Kein aktueller Datensatz");
  }
  size_t indexOf(std::string_view column) const {
    checkOpen();
    const auto found = byUpperName_.find(UpperCase(column));
    if (found != byUpperName_.end()) return found->second;
    throw EngineError(kDatabaseFailed, "Feld nicht gefunden: " + std::string(column) + " in " + table_);
  }

  // The edited fields of the current row. Inside the file's transaction the
  // tables are locked, so the address names the row read; outside one, the
  // version makes sure that nobody changed the row in between.
  void store(const std::vector<size_t>& changed) {
    Row& row = rows_[current_];
    Command command{"UPDATE " + QuoteName(table_) + " SET ", {}, true};
    for (size_t i : changed) {
      command.sql += (command.params.empty() ? "" : ", ") + QuoteName(columns_[i].name) + " = $" +
                     std::to_string(command.params.size() + 1);
      command.params.push_back(pending_[i]);
    }
    command.params.push_back(row.ctid);
    command.sql += " WHERE ctid = $" + std::to_string(command.params.size());
    if (!connection_->inTransaction()) {
      command.params.push_back(row.xmin);
      command.sql += " AND xmin = $" + std::to_string(command.params.size());
    }
    command.sql += " RETURNING ctid, xmin, *";
    const Result stored = connection_->run(command);
    if (stored.rows() != 1)
      throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht oder geändert worden").withContext(command.sql);
    // The row as the server stored it, at its new address.
    if (stored.columns() == static_cast<int>(columns_.size()) + 2) {
      row = RowOf(stored, 0, columns_.size());
    } else {
      row.ctid = stored.text(0, 0);
      row.xmin = stored.text(0, 1);
      for (size_t i : changed) row.fields[i] = pending_[i];
    }
  }

  void insert(const std::vector<size_t>& changed) {
    Command command{"INSERT INTO " + QuoteName(table_), {}, true};
    if (changed.empty()) {
      command.sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t i : changed) {
        command.params.push_back(pending_[i]);
        names += (names.empty() ? "" : ", ") + QuoteName(columns_[i].name);
        marks += (marks.empty() ? "$" : ", $") + std::to_string(command.params.size());
      }
      command.sql += " (" + names + ") VALUES (" + marks + ")";
    }
    connection_->run(command);
  }

  std::shared_ptr<Connection> connection_;
  std::string table_;
  std::vector<Column> columns_;
  std::unordered_map<std::string, size_t> byUpperName_;
  std::vector<Row> rows_;
  size_t current_ = 0;
  bool editing_ = false, adding_ = false, closed_ = false;
  std::vector<Text> pending_;  // the row being edited or added
  std::vector<bool> touched_;  // fields set since edit or addNew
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
  std::vector<PostgresResultSet::Column> columns;
  for (int i = 2; i < result.columns(); ++i) {
    const std::string name = result.name(i);
    const ColumnInfo* info = query.table->findColumn(name);
    columns.push_back({name, info ? info->kind : ColumnKind::other, result.type(i)});
  }
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(result.rows()));
  for (int r = 0; r < result.rows(); ++r) rows.push_back(RowOf(result, r, columns.size()));
  return std::make_unique<PostgresResultSet>(connection, query.table->name, std::move(columns), std::move(rows));
}

}  // namespace tu::db::postgres
