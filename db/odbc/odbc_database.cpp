#include "db/odbc/odbc_database.h"

#include "base/text.h"
#include "db/engine_errors.h"
#include "db/odbc/access_driver.h"
#include "db/odbc/access_engine.h"
#include "db/odbc/connection.h"
#include "db/odbc/connection_string.h"
#include "db/odbc/server_engine.h"
#include "os/env.h"

namespace tu::db::odbc {

namespace {

using odbc::Connection;

// A driver on which a file could not be stored all or nothing: one without
// transactions, or one whose DDL commits the open transaction (the import
// backs up tables and adds indexes and columns inside the file's
// transaction). A driver that refuses DDL there fails the file instead.
void RequireTransactions(Connection& connection, std::string driver) {
  const std::optional<SQLUSMALLINT> capable = connection.infoNumber(SQL_TXN_CAPABLE);
  if (capable && *capable != SQL_TC_NONE && *capable != SQL_TC_DDL_COMMIT) return;
  if (driver.empty()) driver = connection.info(SQL_DRIVER_NAME);
  throw Error(kDatabaseCantOpen, "Der ODBC-Treiber \"" + driver + "\"" +
                                     (capable && *capable == SQL_TC_DDL_COMMIT
                                          ? " schließt die Transaktion bei jeder Änderung an Tabellen ab"
                                          : " unterstützt keine Transaktionen"))
      .withKind(ErrorKind::kDriverUnfit, driver);
}

// The database system behind `connection`, as its driver names it, picks
// the engine's dialect; `driver` names the driver (empty: as it names
// itself).
std::unique_ptr<Database> OpenOn(std::shared_ptr<Connection> connection, const std::string& driver) {
  const std::string system = connection->info(SQL_DBMS_NAME);
  const std::string upper = UpperCase(system);
  if (upper == "ACCESS" || upper == "POSTGRESQL") RequireTransactions(*connection, driver);
  if (upper == "ACCESS") return odbc::OpenAccessSession(std::move(connection));
  if (upper == "POSTGRESQL") return odbc::OpenServerSession(std::move(connection));
  throw Error(kDatabaseCantOpen, "Das Datenbanksystem " + (system.empty() ? "(unbekannt)" : system) +
                                     " wird über ODBC nicht unterstützt; unterstützt sind Microsoft Access und "
                                     "PostgreSQL");
}

// The failure of an Access file for which no installed driver fits.
Error NoAccessDriver(odbc::AccessFormat format, const std::string& setting) {
#ifdef _WIN32
  const int bits = sizeof(void*) * 8;
  const std::string needed = setting.empty() ? odbc::NeededDriver(format, bits) : setting;
  return EngineError(kDatabaseCantOpen, "Dieses " + std::to_string(bits) + "-Bit-Programm findet keinen " +
                                            std::to_string(bits) + "-Bit-ODBC-Treiber für diese Datei; es braucht \"" +
                                            needed + "\"")
      .withKind(ErrorKind::kAccessDatabase, needed);
#else
  (void)format, (void)setting;
  return EngineError(kDatabaseCantOpen, "Auf diesem Rechner ist kein ODBC-Treiber für Access installiert")
      .withKind(ErrorKind::kAccessDatabase);
#endif
}

}  // namespace

std::unique_ptr<Database> OpenOdbc(const std::string& hostPath, const std::string& connectionString) {
  try {
    return OpenOn(std::make_shared<Connection>(odbc::ServerConnectionString(connectionString),
                                               odbc::SecretsOf(connectionString)),
                  "");
  } catch (const Error& error) {
    throw error.withContext(hostPath);
  }
}

std::unique_ptr<Database> OpenAccess(const std::string& hostPath) {
  const odbc::AccessFormat format = odbc::AccessFormatOf(hostPath);
  const std::string setting = odbc::AccessDriverSetting();
  const std::optional<std::string> driver = odbc::ChooseAccessDriver(odbc::InstalledDrivers(), format, setting);
  // The box names the Access database and says what to do
  // (import/import_tariffs.cpp); the message adds why it cannot be opened.
  if (!driver) throw NoAccessDriver(format, setting).withContext(hostPath);
  std::shared_ptr<Connection> connection;
  std::vector<odbc::Diagnostic> diagnostics;
  try {
    connection = std::make_shared<Connection>(odbc::AccessConnectionString(hostPath, *driver), Secrets(), &diagnostics);
  } catch (const Error& error) {
    Env& env = Env::Default();
    const std::string folder = hostPath.substr(0, hostPath.find_last_of("/\\") + 1);
    const bool writable = env.isWritable(hostPath) && (folder.empty() || env.isWritable(folder));
    throw odbc::AccessOpenError(error, diagnostics, format, odbc::FamilyOf(*driver), writable).withContext(hostPath);
  }
  try {
    return OpenOn(std::move(connection), *driver);
  } catch (const Error& error) {
    throw error.withContext(hostPath);
  }
}

}  // namespace tu::db::odbc
