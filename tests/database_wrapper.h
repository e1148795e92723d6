// A database that hands every operation on to another one, for tests that
// watch what the import does to a database: a subclass overrides what it
// records. Only what every engine must supply is handed on; what the
// interface does by itself (executeLater through execute, openResultSets
// through openResultSet) stays with it, so that an override of execute or
// openResultSet sees those calls too.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.h"

namespace tu::test {

class DatabaseWrapper : public db::Database {
 public:
  explicit DatabaseWrapper(std::unique_ptr<db::Database> db) : db_(std::move(db)) {}

  int64_t execute(std::string_view sql, int options) override { return db_->execute(sql, options); }
  std::unique_ptr<db::ResultSet> openResultSet(std::string_view sql, const std::vector<db::Value>& params) override {
    return db_->openResultSet(sql, params);
  }
  void addDateField(std::string_view table, std::string_view column) override { db_->addDateField(table, column); }
  bool hasIndexOn(std::string_view table, const std::vector<std::string>& columns) override {
    return db_->hasIndexOn(table, columns);
  }
  std::vector<std::string> columnsOf(std::string_view table) override { return db_->columnsOf(table); }
  std::vector<std::string> primaryKeyOf(std::string_view table) override { return db_->primaryKeyOf(table); }
  void beginTrans() override { db_->beginTrans(); }
  void commitTrans() override { db_->commitTrans(); }
  void rollback() override { db_->rollback(); }
  bool inTransaction() const override { return db_->inTransaction(); }
  void close() override { db_->close(); }

 private:
  std::unique_ptr<db::Database> db_;
};

}  // namespace tu::test
