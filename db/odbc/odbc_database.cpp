#include "db/odbc/odbc_database.h"

#include "base/text.h"
#include "db/engine_errors.h"
#include "db/odbc/access_engine.h"
#include "db/odbc/connection.h"
#include "db/odbc/connection_string.h"
#include "db/odbc/server_engine.h"

namespace tu::db::odbc {

namespace {

using odbc::Connection;

// The database system behind `connection`, as its driver names it, picks
// the engine's dialect.
std::unique_ptr<Database> OpenOn(std::shared_ptr<Connection> connection) {
  const std::string system = connection->info(SQL_DBMS_NAME);
  const std::string upper = UpperCase(system);
  if (upper == "ACCESS") return odbc::OpenAccessSession(std::move(connection));
  if (upper == "POSTGRESQL") return odbc::OpenServerSession(std::move(connection));
  throw Error(kDatabaseCantOpen, "Das Datenbanksystem " + (system.empty() ? "(unbekannt)" : system) +
                                     " wird über ODBC nicht unterstützt; unterstützt sind Microsoft Access und "
                                     "PostgreSQL");
}

}  // namespace

std::unique_ptr<Database> OpenOdbc(const std::string& hostPath, const std::string& connectionString) {
  try {
    return OpenOn(std::make_shared<Connection>(odbc::ServerConnectionString(connectionString),
                                               odbc::SecretsOf(connectionString)));
  } catch (const Error& error) {
    throw error.withContext(hostPath);
  }
}

std::unique_ptr<Database> OpenAccess(const std::string& hostPath) {
  if (!odbc::DriverInstalled(odbc::kAccessDriver)) {
    // The box names the Access database and says what to do instead
    // (import/import_tariffs.cpp); the message adds why this build cannot
    // open it.
    throw EngineError(kDatabaseCantOpen, "Auf diesem Rechner ist kein ODBC-Treiber für Access installiert")
        .withContext(hostPath)
        .withKind(ErrorKind::kAccessDatabase);
  }
  std::shared_ptr<Connection> connection;
  try {
    connection = std::make_shared<Connection>(odbc::AccessConnectionString(hostPath), Secrets());
  } catch (const Error& error) {
    // With the driver there, a file that it cannot open exclusively is held
    // by another program (Access, the practice program on a workstation)
    // far more often than it is damaged, and a refused password has a code
    // of its own: the user is asked to close the other program.
    if (error.kind() == ErrorKind::kLoginRefused) throw error.withContext(hostPath);
    throw Error(kDatabaseBusy, error.description()).withContext(hostPath).withKind(ErrorKind::kLockedByOther);
  }
  try {
    return OpenOn(std::move(connection));
  } catch (const Error& error) {
    throw error.withContext(hostPath);
  }
}

}  // namespace tu::db::odbc
