// PostgreSQL through ODBC and the server's driver (psqlODBC).
#pragma once

#include <memory>

#include "db/database.h"
#include "db/odbc/connection.h"

namespace tu::db::odbc {

// The server engine's session on `connection`, opened exclusively.
std::unique_ptr<Database> OpenServerSession(std::shared_ptr<Connection> connection);

}  // namespace tu::db::odbc
