// Access through ODBC and the Access driver: Jet SQL is Access's own, so the
// import's statements pass through as written, those that read or change
// rows in their shape (db/jet/shape.h), prepared once per shape with their
// literals bound as typed parameters.
#pragma once

#include <memory>

#include "db/database.h"
#include "db/odbc/connection.h"

namespace tu::db::odbc {

// The engine's session on `connection`, whose driver is Access's.
std::unique_ptr<Database> OpenAccessSession(std::shared_ptr<Connection> connection);

}  // namespace tu::db::odbc
