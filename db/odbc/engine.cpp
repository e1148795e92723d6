// The ODBC engine in the registry: it recognises an Access file and a
// connection file whose first line starts with "odbc:".
#include <optional>

#include "db/file_start.h"
#include "db/odbc/connection_string.h"
#include "db/odbc/odbc_database.h"
#include "db/registry.h"
#include "os/env.h"

namespace tu::db::odbc {

namespace {

// A trial run needs nothing of its own here: the import rolls its
// transactions back, on the server as in the Access file.
std::unique_ptr<Database> OpenIfOdbc(const std::string& hostPath, OpenMode) {
  if (IsAccessFile(hostPath)) return OpenAccess(hostPath);
  const std::optional<std::string> connectionString = odbc::ReadConnectionFile(hostPath);
  if (!connectionString) return nullptr;
  return OpenOdbc(hostPath, *connectionString);
}

// A connection file whose string spells out a password (PWD=, Password=)
// and that its group or others may read.
bool ShowsPasswordToOthers(const std::string& hostPath) {
  const std::optional<std::string> connectionString = odbc::ReadConnectionFile(hostPath);
  return connectionString && !odbc::SecretsOf(*connectionString).empty() && Env::Default().readableByOthers(hostPath);
}

const RegisterEngine kOdbc({"ODBC", OpenIfOdbc, ShowsPasswordToOthers});

}  // namespace

}  // namespace tu::db::odbc
