// The part of an updatable result set that every engine shares: the rows of
// one table read at once, the cursor over them and the edit buffer of the
// row being edited or added. An engine derives from RowBuffer with the form
// in which it keeps a field (`Stored`), the address by which it finds a row
// again (`Address`) and what it knows of a column (`Column`, with a `name`),
// and supplies the conversions and the two writes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "db/database.h"
#include "db/engine_errors.h"
#include "db/jet/schema.h"
#include "db/storage.h"

namespace tu::db {

// What every engine knows of a result-set column; an engine's `Column` may
// add its own.
struct RowColumn {
  std::string name;
  ColumnKind kind;
};

template <typename Connection, typename Column, typename Stored, typename Address>
class RowBuffer : public ResultSet {
 public:
  struct Row {
    Address address;
    std::vector<Stored> values;
  };

  bool atEnd() const override { return closed_ || position_ >= rows_.size(); }

  void moveNext() override {
    requireCurrent();
    mode_ = Mode::none;  // moving on drops an edit not stored
    ++position_;
  }

  Value field(std::string_view column) const override {
    const size_t index = columnIndex(column);
    if (mode_ != Mode::none) return valueOf(buffer_[index], columns_[index]);
    requireCurrent();
    settle(rows_[position_]);
    return valueOf(rows_[position_].values[index], columns_[index]);
  }

  void edit() override {
    requireCurrent();
    settle(rows_[position_]);
    buffer_ = rows_[position_].values;
    dirty_.assign(columns_.size(), false);
    same_.assign(columns_.size(), false);
    mode_ = Mode::editing;
  }

  void addNew() override {
    requireOpen();
    buffer_.assign(columns_.size(), Stored{});
    dirty_.assign(columns_.size(), false);
    same_.assign(columns_.size(), false);
    mode_ = Mode::adding;
  }

  void setField(std::string_view column, const Value& value) override {
    const size_t index = columnIndex(column);
    if (mode_ == Mode::none)
      throw EngineError(kDatabaseMisuse, "Der Datensatz wird nicht bearbeitet (Edit oder AddNew fehlt)");
    try {
      buffer_[index] = storedOf(value, columns_[index]);
      // What the column holds for the value, by the storage rules, against
      // what the row held as read.
      same_[index] = mode_ == Mode::editing && StorableValue(value, columns_[index].kind) ==
                                                   valueOf(rows_[position_].values[index], columns_[index]);
    } catch (const Error& error) {
      // As the caller names the column: an engine may keep its name in
      // another case.
      throw error.withContext(std::string(column));
    }
    dirty_[index] = true;
  }

  void update() override {
    requireOpen();
    connection_->requireOpen();
    if (mode_ == Mode::none) throw EngineError(kDatabaseMisuse, "Update ohne Edit oder AddNew");
    std::vector<size_t> changed;
    bool differs = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (dirty_[i]) changed.push_back(i);
      differs = differs || (dirty_[i] && !same_[i]);
    }
    if (mode_ == Mode::editing) {
      // An edit whose fields all hold what the row holds changes nothing:
      // nothing is stored, nothing sent.
      if (differs) storeEdit(rows_[position_], changed);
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

  RowBuffer(std::shared_ptr<Connection> connection, std::string table, std::vector<Column> columns,
            std::vector<Row> rows)
      : connection_(std::move(connection)), table_(std::move(table)), columns_(std::move(columns)),
        rows_(std::move(rows)) {
    for (size_t i = 0; i < columns_.size(); ++i) byUpperName_.emplace(UpperCase(columns_[i].name), i);
  }

 protected:
  // The field's value as the column's kind reads it, and the reverse.
  virtual Value valueOf(const Stored& stored, const Column& column) const = 0;
  virtual Stored storedOf(const Value& value, const Column& column) const = 0;
  // Stores the edited fields `changed` (indexes into columns()) of `row`
  // from buffered(), and takes into `row` what the database stored.
  virtual void storeEdit(Row& row, const std::vector<size_t>& changed) = 0;
  // Inserts a row of the fields `changed`, the others left to their default.
  virtual void storeNew(const std::vector<size_t>& changed) = 0;
  // Brings `row` up to what the database stored before it is read, for an
  // engine whose stores go out later.
  virtual void settle(const Row& row) const { (void)row; }

  Connection& connection() const { return *connection_; }
  const std::string& table() const { return table_; }
  const std::vector<Column>& columns() const { return columns_; }
  // The value set for field `index` of the row being edited or added.
  const Stored& buffered(size_t index) const { return buffer_[index]; }
  const std::vector<Stored>& buffer() const { return buffer_; }

 private:
  enum class Mode { none, editing, adding };

  void requireOpen() const {
    if (closed_) throw EngineError(kDatabaseMisuse, "Der Datensatz ist geschlossen");
  }
  void requireCurrent() const {
    requireOpen();
    if (position_ >= rows_.size()) throw EngineError(kDatabaseMisuse, "Kein aktueller Datensatz");
  }
  size_t columnIndex(std::string_view column) const {
    requireOpen();
    auto it = byUpperName_.find(UpperCase(column));
    if (it == byUpperName_.end())
      throw EngineError(kDatabaseFailed, "Feld nicht gefunden: " + std::string(column) + " in " + table_)
          .withKind(ErrorKind::kMissingColumn, std::string(column), table_);
    return it->second;
  }

  std::shared_ptr<Connection> connection_;
  std::string table_;
  std::vector<Column> columns_;
  std::unordered_map<std::string, size_t> byUpperName_;
  std::vector<Row> rows_;
  size_t position_ = 0;
  Mode mode_ = Mode::none;
  std::vector<Stored> buffer_;  // the row being edited or added
  std::vector<bool> dirty_;     // fields set since edit or addNew
  std::vector<bool> same_;      // of those, set to what the row holds
  bool closed_ = false;
};

}  // namespace tu::db
