#include "db/file_start.h"

#include "os/env.h"

namespace tu::db {

namespace {

constexpr std::string_view kSqliteHeader("SQLite format 3\0", 16);
constexpr size_t kAccessNameAt = 4;
constexpr size_t kAccessNameLength = 15;

}  // namespace

std::string FileStart(const std::string& hostPath, size_t count) {
  std::string bytes;
  if (!Env::Default().readStart(hostPath, count, bytes)) bytes.clear();
  return bytes;
}

bool StartsAsSqlite(std::string_view start) { return start.starts_with(kSqliteHeader); }

bool StartsAsAccess(std::string_view start) {
  if (start.size() < kAccessNameAt + kAccessNameLength) return false;
  const std::string_view name = start.substr(kAccessNameAt, kAccessNameLength);
  return name == "Standard Jet DB" || name == "Standard ACE DB";
}

bool IsSqliteFile(const std::string& hostPath) { return StartsAsSqlite(FileStart(hostPath, kSqliteHeader.size())); }

bool IsAccessFile(const std::string& hostPath) {
  return StartsAsAccess(FileStart(hostPath, kAccessNameAt + kAccessNameLength));
}

}  // namespace tu::db
