#include "db/trace.h"

#include <cstdlib>
#include <utility>

namespace tu::db {

std::unique_ptr<Trace> Trace::Open() {
  const char* path = std::getenv("TARIFUPDATE_SQL_TRACE");
  if (!path || !*path) return nullptr;
  std::string problem;
  std::unique_ptr<AppendableFile> file = Env::Default().openAppendable(path, problem);
  if (!file) return nullptr;  // no trace, but the import goes on
  return std::make_unique<Trace>(std::move(file));
}

Trace::~Trace() { flush(); }

void Trace::add(std::string_view record) {
  for (const char c : record) {
    switch (c) {
      case '\\':
        buffer_ += "\\\\";
        break;
      case '\n':
        buffer_ += "\\n";
        break;
      case '\r':
        buffer_ += "\\r";
        break;
      default:
        buffer_ += c;
    }
  }
  buffer_ += '\n';
  // Records are buffered and written whole (the file is opened for appending).
  if (buffer_.size() >= 64 * 1024) flush();
}

void Trace::flush() {
  file_->append(buffer_);
  buffer_.clear();
}

std::string UnescapeTraceLine(std::string_view line) {
  std::string record;
  record.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      record += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      record += line[i];
    }
  }
  return record;
}

std::string WithLiterals(std::string_view sql, const std::function<Placeholder(size_t i)>& placeholderAt) {
  std::string out;
  out.reserve(sql.size());
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted run, doubled quotes inside, is copied as it is.
      size_t end = i + 1;
      while (end < sql.size() && !(sql[end] == c && (end + 1 >= sql.size() || sql[end + 1] != c))) {
        end += sql[end] == c ? 2 : 1;
      }
      out.append(sql.substr(i, end + 1 - i));
      i = end + 1;
      continue;
    }
    const Placeholder placeholder = placeholderAt(i);
    if (placeholder.length == 0) {
      out += c;
      ++i;
      continue;
    }
    if (!*placeholder.value) {
      out += "NULL";
    } else {
      out += '\'';
      for (const char v : **placeholder.value) {
        out += v;
        if (v == '\'') out += '\'';
      }
      out += '\'';
    }
    i += placeholder.length;
  }
  return out;
}

}  // namespace tu::db
