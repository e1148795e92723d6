// The SQLite engine in the registry: it recognises a file that starts with
// the SQLite header.
#include <algorithm>
#include <fstream>

#include "db/registry.h"
#include "db/sqlite/sqlite_database.h"

namespace tu::db {

namespace {

// The first bytes of every SQLite database file.
constexpr char kSqliteHeader[] = "SQLite format 3";  // and its NUL

bool StartsWithSqliteHeader(const std::string& hostPath) {
  std::ifstream file(hostPath, std::ios::binary);
  char head[sizeof kSqliteHeader] = {};
  return file.read(head, sizeof head) && std::equal(head, head + sizeof head, kSqliteHeader);
}

std::unique_ptr<Database> OpenIfSqlite(const std::string& hostPath, OpenMode mode) {
  if (!StartsWithSqliteHeader(hostPath)) return nullptr;
  return OpenSqlite(hostPath, mode);
}

const RegisterEngine kSqlite({"SQLite", OpenIfSqlite});

}  // namespace

}  // namespace tu::db
