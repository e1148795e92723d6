// The ODBC engine in the registry: it recognises an Access file and a
// connection file whose first line starts with "odbc:".
#include <optional>

#include "db/odbc/connection_string.h"
#include "db/odbc/odbc_database.h"
#include "db/registry.h"

namespace tu::db {

namespace {

std::unique_ptr<Database> OpenIfOdbc(const std::string& hostPath) {
  if (odbc::IsAccessFile(hostPath)) return OpenAccess(hostPath);
  const std::optional<std::string> connectionString = odbc::ReadConnectionFile(hostPath);
  if (!connectionString) return nullptr;
  return OpenOdbc(hostPath, *connectionString);
}

const RegisterEngine kOdbc({"ODBC", OpenIfOdbc});

}  // namespace

}  // namespace tu::db
