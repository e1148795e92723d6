// Connection files of the PostgreSQL engine: a libpq connection string in
// the first line.
#pragma once

#include <optional>
#include <string>

namespace tu::db::postgres {

// The connection string of the connection file at `hostPath`: its first
// line (FirstConnectionLine, db/connection_file.h), when libpq reads that
// line as a connection string (a URI postgresql://... or postgres://..., or
// key=value pairs). Nullopt for any other file.
std::optional<std::string> ReadConnectionFile(const std::string& hostPath);

// True when the connection file at `hostPath` spells out a password and its
// mode lets its group or others read it, the rule by which libpq ignores a
// password file.
bool ShowsPasswordToOthers(const std::string& hostPath);

}  // namespace tu::db::postgres
