// The PostgreSQL engine in the registry: it recognises a connection file.
#include <optional>

#include "db/postgres/connection_file.h"
#include "db/postgres/postgres_database.h"
#include "db/registry.h"

namespace tu::db {

namespace {

std::unique_ptr<Database> OpenIfConnectionFile(const std::string& hostPath) {
  const std::optional<std::string> conninfo = postgres::ReadConnectionFile(hostPath);
  if (!conninfo) return nullptr;
  return OpenPostgres(hostPath, *conninfo);
}

const RegisterEngine kPostgres({"PostgreSQL", OpenIfConnectionFile});

}  // namespace

}  // namespace tu::db
