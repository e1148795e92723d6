// The PostgreSQL engine behind tu::db::Database.
#pragma once

#include <memory>
#include <string>

#include "db/database.h"

namespace tu::db::postgres {

// Opens the practice database that the connection string `conninfo` (read
// from the connection file at `hostPath`) names, exclusively: fails at once,
// without waiting, while any other client session is connected to that
// database or another tarifupdate holds it, and when the server takes no
// writes. Database::Open calls it for connection files. A password of the
// connection string, of ~/.pgpass or of pg_service.conf appears in no
// message.
//
// With TARIFUPDATE_SQL_TRACE naming a file, the connection appends to it
// each round trip to the server: its statements, parameters filled in,
// joined by "; " on one line (db/trace.h).
std::unique_ptr<Database> OpenPostgres(const std::string& hostPath, const std::string& conninfo);

}  // namespace tu::db::postgres
