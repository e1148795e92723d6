#include "db/sqlite/result_set.h"

#include <unordered_map>
#include <utility>

#include "db/sqlite/values.h"
#include "db/storage.h"
#include "platform/text.h"

namespace tu::db {

namespace {

constexpr int kMisuse = kDatabaseError + SQLITE_MISUSE;  // no current row, update without edit, closed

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
    same_.assign(columns_.size(), false);
    mode_ = Mode::editing;
  }

  void addNew() override {
    requireOpen();
    buffer_.assign(columns_.size(), std::monostate{});
    dirty_.assign(columns_.size(), false);
    same_.assign(columns_.size(), false);
    mode_ = Mode::adding;
  }

  void setField(std::string_view column, const Value& value) override {
    const size_t index = columnIndex(column);
    if (mode_ == Mode::none) throw EngineError(kMisuse, "Der Datensatz wird nicht bearbeitet (Edit oder AddNew fehlt)");
    try {
      const Value stored = StorableValue(value, columns_[index].kind);
      buffer_[index] = ParameterOf(stored);
      same_[index] =
          mode_ == Mode::editing && stored == ValueOf(rows_[position_].values[index], columns_[index].kind);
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
    bool differs = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (dirty_[i]) changed.push_back(i);
      differs = differs || (dirty_[i] && !same_[i]);
    }
    // An edit whose fields all hold what the row holds changes nothing.
    if (mode_ == Mode::editing && !differs) changed.clear();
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
    ResetOnExit reset(statement);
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
    ResetOnExit reset(statement);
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
  std::vector<bool> same_;  // of the fields set, those that hold what the row holds
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<ResultSet> OpenSqliteResultSet(const std::shared_ptr<Connection>& connection, const JetQuery& query,
                                               const std::vector<Value>& params, const std::string& jet) {
  Connection& c = *connection;
  auto rows = std::make_unique<SqliteResultSet>(connection, query.table->name);
  int rc = SQLITE_OK;
  Statement statement(c.db, query.sql, rc);
  if (rc != SQLITE_OK) throw c.errorOf(rc, jet);
  sqlite3_stmt* s = statement.get();
  if (sqlite3_bind_parameter_count(s) != static_cast<int>(params.size()))
    throw EngineError(kDatabaseFailed, "Die Zahl der Parameter passt nicht zur Abfrage").withContext(jet);
  for (size_t i = 0; i < params.size(); ++i) {
    rc = Bind(s, static_cast<int>(i) + 1, ParameterOf(params[i]));
    if (rc != SQLITE_OK) throw c.errorOf(rc, jet);
  }
  const int count = sqlite3_column_count(s);
  for (int i = 1; i < count; ++i) {
    const char* type = sqlite3_column_decltype(s, i);
    rows->addColumn(sqlite3_column_name(s, i), KindOfDeclaredType(type ? type : ""));
  }
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::vector<Stored> values;
    values.reserve(count - 1);
    for (int i = 1; i < count; ++i) values.push_back(ColumnValue(s, i));
    rows->addRow(sqlite3_column_int64(s, 0), std::move(values));
  }
  if (rc != SQLITE_DONE) throw c.errorOf(rc, jet);
  return rows;
}

}  // namespace tu::db
