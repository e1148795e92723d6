#include "db/postgres/result_set.h"

#include <unordered_map>
#include <utility>

#include "db/postgres/values.h"
#include "db/storage.h"
#include "platform/text.h"

namespace tu::db::postgres {

namespace {

// A row as the server sent it: its address and version, then its fields.
// `storing`: an edit of it is on its way to the server, which sends back
// the row as stored.
struct Row {
  std::string ctid, xmin;
  std::vector<Text> fields;
  bool storing = false;
};
using Rows = std::vector<Row>;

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
                    Rows rows)
      : connection_(std::move(connection)), table_(std::move(table)), columns_(std::move(columns)),
        rows_(std::make_shared<Rows>(std::move(rows))) {
    for (size_t i = 0; i < columns_.size(); ++i) byUpperName_.emplace(UpperCase(columns_[i].name), i);
  }

  bool atEnd() const override { return closed_ || current_ >= rows_->size(); }

  void moveNext() override {
    checkRow();
    editing_ = adding_ = false;  // an edit not stored is dropped
    ++current_;
  }

  Value field(std::string_view column) const override {
    const size_t i = indexOf(column);
    if (!editing_ && !adding_) checkRow();
    if (!editing_ && !adding_) awaitStored();
    const Text& text = editing_ || adding_ ? pending_[i] : current().fields[i];
    return valueOf(text, i);
  }

  void edit() override {
    checkRow();
    awaitStored();
    pending_ = current().fields;
    touched_.assign(columns_.size(), false);
    same_.assign(columns_.size(), false);
    editing_ = true;
    adding_ = false;
  }

  void addNew() override {
    checkOpen();
    pending_.assign(columns_.size(), std::nullopt);
    touched_.assign(columns_.size(), false);
    same_.assign(columns_.size(), false);
    adding_ = true;
    editing_ = false;
  }

  void setField(std::string_view column, const Value& value) override {
    const size_t i = indexOf(column);
    if (!editing_ && !adding_)
      throw EngineError(kDatabaseMisuse, "Der Datensatz wird nicht bearbeitet (Edit oder AddNew fehlt)");
    try {
      const Value stored = StorableValue(value, columns_[i].kind);
      pending_[i] = ParameterText(stored);
      same_[i] = editing_ && stored == valueOf(current().fields[i], i);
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
    bool differs = adding_;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (touched_[i]) changed.push_back(i);
      differs = differs || (touched_[i] && !same_[i]);
    }
    // An edit whose fields all hold what the row holds changes nothing.
    if (!differs) changed.clear();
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
    rows_ = std::make_shared<Rows>();  // a store on its way keeps the rows it writes to
    pending_.clear();
  }

 private:
  void checkOpen() const {
    if (closed_) throw EngineError(kDatabaseMisuse, "Der Datensatz ist geschlossen");
  }
  void checkRow() const {
    checkOpen();
    if (current_ >= rows_->size()) throw EngineError(kDatabaseMisuse, "Kein aktueller Datensatz");
  }
  Row& current() const { return (*rows_)[current_]; }
  Value valueOf(const Text& text, size_t i) const {
    return ValueOfText(text ? text->c_str() : nullptr, columns_[i].kind, columns_[i].type);
  }
  // The current row as the server stored it, once an edit of it is back.
  void awaitStored() const {
    if (current().storing) connection_->flush();
  }
  size_t indexOf(std::string_view column) const {
    checkOpen();
    const auto found = byUpperName_.find(UpperCase(column));
    if (found != byUpperName_.end()) return found->second;
    throw EngineError(kDatabaseFailed, "Feld nicht gefunden: " + std::string(column) + " in " + table_);
  }

  // The edited fields of the current row, sent with the next round trip.
  // Inside the file's transaction the tables are locked, so the address
  // names the row read; outside one, the version makes sure that nobody
  // changed the row in between.
  void store(const std::vector<size_t>& changed) {
    Row& row = current();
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
    row.storing = true;
    // The row as the server stored it, at its new address.
    auto stored = [rows = rows_, index = current_, changed, pending = pending_, fields = columns_.size(),
                   sql = command.sql](const std::vector<Result>& results) {
      Row& row = (*rows)[index];
      row.storing = false;
      const Result& result = results.front();
      if (result.rows() != 1)
        throw EngineError(kDatabaseFailed, "Der Datensatz ist gelöscht oder geändert worden").withContext(sql);
      if (result.columns() == static_cast<int>(fields) + 2) {
        row = RowOf(result, 0, fields);
      } else {
        row.ctid = result.text(0, 0);
        row.xmin = result.text(0, 1);
        for (size_t i : changed) row.fields[i] = pending[i];
      }
    };
    connection_->runLater({std::move(command)}, connection_->skippingFailures(), Connection::Later{stored});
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
    connection_->runLater({std::move(command)}, connection_->skippingFailures(),
                          Connection::Later{[](const std::vector<Result>&) {}});
  }

  std::shared_ptr<Connection> connection_;
  std::string table_;
  std::vector<Column> columns_;
  std::unordered_map<std::string, size_t> byUpperName_;
  std::shared_ptr<Rows> rows_;
  size_t current_ = 0;
  bool editing_ = false, adding_ = false, closed_ = false;
  std::vector<Text> pending_;  // the row being edited or added
  std::vector<bool> touched_;  // fields set since edit or addNew
  std::vector<bool> same_;     // of those, set to the value the row holds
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
  std::vector<PostgresResultSet::Column> columns;
  for (int i = 2; i < result.columns(); ++i) {
    const std::string name = result.name(i);
    const ColumnInfo* info = query.table->findColumn(name);
    columns.push_back({name, info ? info->kind : ColumnKind::other, result.type(i)});
  }
  Rows rows;
  rows.reserve(static_cast<size_t>(result.rows()));
  for (int r = 0; r < result.rows(); ++r) rows.push_back(RowOf(result, r, columns.size()));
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
