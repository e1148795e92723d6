// The SQLite engine in the registry: it recognises a file that starts with
// the SQLite header.
#include "db/file_start.h"
#include "db/registry.h"
#include "db/sqlite/sqlite_database.h"

namespace tu::db::sqlite {

namespace {

std::unique_ptr<Database> OpenIfSqlite(const std::string& hostPath, OpenMode mode) {
  if (!IsSqliteFile(hostPath)) return nullptr;
  return OpenSqlite(hostPath, mode);
}

const RegisterEngine kSqlite({"SQLite", OpenIfSqlite});

}  // namespace

}  // namespace tu::db::sqlite
