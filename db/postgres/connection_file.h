// Connection files: what lies at a database path when the practice database
// is on a PostgreSQL server.
#pragma once

#include <optional>
#include <string>

namespace tu::db::postgres {

// The connection string of the connection file at `hostPath`: its first line
// that is neither empty nor a "#" comment, blanks around it removed, when
// libpq reads that line as a connection string (a URI postgresql://... or
// postgres://..., or key=value pairs). Nullopt for any other file. A UTF-8
// byte-order mark at the start of the file, as older editors on Windows
// write one, is ignored.
std::optional<std::string> ReadConnectionFile(const std::string& hostPath);

// True when the connection file at `hostPath` spells out a password and its
// mode lets its group or others read it, the rule by which libpq ignores a
// password file.
bool ShowsPasswordToOthers(const std::string& hostPath);

}  // namespace tu::db::postgres
