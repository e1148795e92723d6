// ODBC connection strings: where they come from (a connection file whose
// first line starts with "odbc:", or an Access database), and the passwords
// they hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/secrets.h"

namespace tu::db::odbc {

// The connection string of the connection file at `hostPath`: its first
// line (FirstConnectionLine, db/connection_file.h), when it starts with
// "odbc:"; the text after the prefix, blanks around it removed. Nullopt for
// any other file.
std::optional<std::string> ReadConnectionFile(const std::string& hostPath);


// The connection string that opens the Access database at `hostPath`
// exclusively through the driver called `driver`. The path is braced, so
// that no character of it can add an attribute.
std::string AccessConnectionString(const std::string& hostPath, const std::string& driver);

// The connection string of a connection file as the engine connects with
// it: psqlODBC is told to leave a failed statement to the engine
// ("Protocol=7.4-0", after anything the file or its DSN says, since the
// last attribute counts). By default psqlODBC sets a savepoint of its own
// before each statement, and after a statement that holds savepoints of
// the engine's it sets a new one without releasing the last: in a long
// import the transaction nests thousands deep until the server's lock
// table runs out. The engine takes back a failed statement itself, under
// its own savepoint where the import skips the failure. A driver that does
// not know the attribute passes it over (ODBC's warning 01S00).
std::string ServerConnectionString(std::string_view connectionString);

// `value` as an attribute value: braced when it holds a character that
// would end or change the attribute ("}" doubled inside).
std::string AttributeValue(std::string_view value);

// The attributes of a connection string in order, keys as written, braced
// values unbraced.
std::vector<std::pair<std::string, std::string>> Attributes(std::string_view connectionString);

// The passwords a connection string spells out (PWD, Password, in any
// case), as they are written and as the driver reads them, so that no
// message repeats them.
Secrets SecretsOf(std::string_view connectionString);

}  // namespace tu::db::odbc
