// One prepared SQLite statement, finalized when its owner goes.
#pragma once

#include <sqlite3.h>

#include <string_view>
#include <utility>

namespace tu::db::sqlite {

class Statement {
 public:
  Statement() = default;
  // Prepares `sql` on `db`; returns SQLite's result code in `rc`. The
  // statement is empty when `sql` holds nothing but blanks.
  Statement(sqlite3* db, std::string_view sql, int& rc) {
    rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept {
    std::swap(statement_, other.statement_);
    return *this;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return statement_; }
  explicit operator bool() const { return statement_ != nullptr; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// Resets a statement kept for reuse when a step is over, also after an error.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
  ~ResetOnExit() { sqlite3_reset(statement_); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* statement_;
};

}  // namespace tu::db::sqlite
