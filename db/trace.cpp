#include "db/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace tu::db {

std::unique_ptr<Trace> Trace::Open() {
  const char* path = std::getenv("TARIFUPDATE_SQL_TRACE");
  if (!path || !*path) return nullptr;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;  // no trace, but the import goes on
  return std::make_unique<Trace>(fd);
}

Trace::~Trace() {
  flush();
  ::close(fd_);
}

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
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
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
