// The PostgreSQL engine in the registry: it recognises a connection file.
#include <optional>

#include "db/postgres/connection_file.h"
#include "db/postgres/postgres_database.h"
#include "db/registry.h"

namespace tu::db::postgres {

namespace {

// A trial run needs nothing of its own here: its transactions are rolled
// back on the server.
std::unique_ptr<Database> OpenIfConnectionFile(const std::string& hostPath, OpenMode) {
  const std::optional<std::string> conninfo = postgres::ReadConnectionFile(hostPath);
  if (!conninfo) return nullptr;
  return OpenPostgres(hostPath, *conninfo);
}

const RegisterEngine kPostgres({"PostgreSQL", OpenIfConnectionFile, postgres::ShowsPasswordToOthers});

}  // namespace

}  // namespace tu::db::postgres
