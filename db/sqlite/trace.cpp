#include "db/sqlite/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace tu::db {

namespace {

int TraceStatement(unsigned type, void* context, void* statement, void* text) {
  if (type != SQLITE_TRACE_STMT) return 0;
  const char* unexpanded = static_cast<const char*>(text);
  // Trigger programs are reported as "-- comment"; they are no statements
  // of ours.
  if (unexpanded && unexpanded[0] == '-' && unexpanded[1] == '-') return 0;
  char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  static_cast<Trace*>(context)->add(expanded ? expanded : unexpanded ? unexpanded : "");
  sqlite3_free(expanded);
  return 0;
}

}  // namespace

std::unique_ptr<Trace> Trace::Start(sqlite3* db) {
  const char* path = std::getenv("TARIFUPDATE_SQL_TRACE");
  if (!path || !*path) return nullptr;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;  // no trace, but the import goes on
  auto trace = std::make_unique<Trace>(fd);
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, TraceStatement, trace.get());
  return trace;
}

Trace::~Trace() {
  flush();
  ::close(fd_);
}

void Trace::add(const char* sql) {
  for (const char* p = sql; *p; ++p) {
    switch (*p) {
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
        buffer_ += *p;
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

}  // namespace tu::db
