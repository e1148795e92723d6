#include "db/trace.h"

#include <cstdlib>
#include <utility>

namespace tu::db {

std::unique_ptr<Trace> Trace::Open() {
  const char* path = std::getenv("TARIFUPDATE_SQL_TRACE");
  if (!path || !*path) return nullptr;
  std::unique_ptr<AppendableFile> file = Env::Default().openAppendable(path);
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

}  // namespace tu::db
