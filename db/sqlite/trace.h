// The statement trace: with TARIFUPDATE_SQL_TRACE naming a file, every
// statement a connection sends to SQLite is appended to it, parameters
// filled in. One statement per line: a backslash inside it is written as
// "\\", a line feed as "\n" and a carriage return as "\r". A measuring aid
// for the benchmark's replay; it never fails the program.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace tu::db {

class Trace {
 public:
  // The trace of TARIFUPDATE_SQL_TRACE, installed on `db`; null when the
  // variable is unset or its file cannot be opened.
  static std::unique_ptr<Trace> Start(sqlite3* db);

  explicit Trace(int fd) : fd_(fd) {}
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void add(const char* sql);
  void flush();

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace tu::db
