// Connection files: what lies at a database path when the practice database
// is on a PostgreSQL server.
#pragma once

#include <optional>
#include <string>

namespace tu::db::postgres {

// The connection string of the connection file at `hostPath`: its first line
// that is neither empty nor a "#" comment, blanks around it removed, when
// libpq reads that line as a connection string (a URI postgresql://... or
// postgres://..., or key=value pairs). Nullopt for any other file.
std::optional<std::string> ReadConnectionFile(const std::string& hostPath);

}  // namespace tu::db::postgres
