// The server's errors as libpq reports them, and the secrets that no
// description may carry (db/secrets.h).
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "db/secrets.h"
#include "db/server/sql_state.h"

namespace tu::db::postgres {

// The passwords that the connection string `conninfo` spells out, as libpq
// reads them and as they are written, so that no message repeats them.
Secrets SecretsOf(const std::string& conninfo);

// The error of a failed command's `result` on `conn`, the server's message
// as description. A lost connection is an I/O error whatever the server
// said last.
Error ServerError(const PGconn* conn, const PGresult* result, const Secrets& secrets);

// libpq's message for `conn`, one line, cleaned of the secrets.
std::string ConnectionMessage(const PGconn* conn, const Secrets& secrets);

}  // namespace tu::db::postgres
