// ODBC handles owned by one object each: an environment, a connection or a
// statement is freed when its owner goes, a connection disconnected first.
#pragma once

#include <utility>

#include "db/odbc/api.h"

namespace tu::db::odbc {

class Handle {
 public:
  Handle() = default;
  // Allocates a handle of `type` (SQL_HANDLE_ENV, _DBC, _STMT) under
  // `parent` (SQL_NULL_HANDLE for an environment); null when that fails.
  Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) handle_ = SQL_NULL_HANDLE;
  }
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept
      : type_(other.type_), handle_(std::exchange(other.handle_, SQLHANDLE{})),
        connected_(std::exchange(other.connected_, false)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      type_ = other.type_;
      handle_ = std::exchange(other.handle_, SQLHANDLE{});
      connected_ = std::exchange(other.connected_, false);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

  // A connection handle that SQLDriverConnectW connected: it is
  // disconnected before it is freed.
  void setConnected(bool connected) { connected_ = connected; }
  bool connected() const { return connected_; }

  // Forgets the handle without freeing it (its connection freed it).
  void release() {
    handle_ = SQL_NULL_HANDLE;
    connected_ = false;
  }

  // Disconnects and frees the handle; safe to call twice.
  void reset() {
    if (handle_ == SQL_NULL_HANDLE) return;
    if (connected_) SQLDisconnect(handle_);
    SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
    connected_ = false;
  }

 private:
  SQLSMALLINT type_ = SQL_HANDLE_ENV;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
  bool connected_ = false;
};

}  // namespace tu::db::odbc
