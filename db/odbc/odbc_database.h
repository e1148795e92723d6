// The ODBC engine behind tu::db::Database: a connection through the ODBC
// driver manager whose dialect follows the database system the driver
// names (SQL_DBMS_NAME): Access takes the import's Jet SQL as written,
// PostgreSQL gets the statements and the exclusive open of the server
// engine (db/server/session.h); any other system is refused.
#pragma once

#include <memory>
#include <string>

#include "db/database.h"

namespace tu::db::odbc {

// Opens the database that the ODBC connection string `connectionString`
// (from the connection file at `hostPath`) names, exclusively. A password
// of the connection string, or of the DSN it names, appears in no message.
//
// With TARIFUPDATE_SQL_TRACE naming a file, the connection appends to it
// each statement it hands the driver, parameters filled in (db/trace.h).
std::unique_ptr<Database> OpenOdbc(const std::string& hostPath, const std::string& connectionString);

// Opens the Access database at `hostPath` exclusively through the Access
// driver chosen for it (db/odbc/access_driver.h). Where none fits the open
// fails with a message that says so and what to do instead; a failure of
// the driver gets the kind of its cause (held by another program, a
// database password, a missing file, missing rights, a damaged file, a
// format the driver cannot open).
std::unique_ptr<Database> OpenAccess(const std::string& hostPath);

}  // namespace tu::db::odbc
