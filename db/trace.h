// The statement trace: with TARIFUPDATE_SQL_TRACE naming a file, every
// statement an engine sends is appended to it, parameters filled in. One
// record per line: a backslash inside it is written as "\\", a line feed as
// "\n" and a carriage return as "\r". A measuring aid for the benchmark's
// replay; it never fails the program.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/env.h"

namespace tu::db {

class Trace {
 public:
  // The trace file of TARIFUPDATE_SQL_TRACE, opened for appending; null when
  // the variable is unset or the file cannot be opened.
  static std::unique_ptr<Trace> Open();

  explicit Trace(std::unique_ptr<AppendableFile> file) : file_(std::move(file)) {}
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void add(std::string_view record);
  void flush();

 private:
  std::unique_ptr<AppendableFile> file_;
  std::string buffer_;
};

// One line of a trace file back into the record that was added.
std::string UnescapeTraceLine(std::string_view line);

// A placeholder in the text of a statement: the characters it takes (0:
// none starts there) and the parameter it stands for (NULL for nullopt).
struct Placeholder {
  size_t length = 0;
  const std::optional<std::string>* value = nullptr;
};

// `sql` as the trace records it: each placeholder outside quoted runs
// ('...' and "...", a quote doubled inside) replaced by its parameter as a
// literal, quoted with its quotes doubled, or NULL. `placeholderAt(i)` says
// whether a placeholder starts at sql[i]; it is asked in the order of the
// text, for each character outside quotes that no placeholder took.
std::string WithLiterals(std::string_view sql, const std::function<Placeholder(size_t i)>& placeholderAt);

}  // namespace tu::db
