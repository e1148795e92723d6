#include "db/postgres/errors.h"

#include <utility>

#include "db/database.h"
#include "db/engine_errors.h"
#include "db/server/sql_state.h"

namespace tu::db::postgres {

namespace {

// One line: libpq's messages end with a line feed, some carry several.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

}  // namespace

std::string ConnectionMessage(const PGconn* conn, const Secrets& secrets) {
  const char* message = conn ? PQerrorMessage(conn) : nullptr;
  return secrets.redact(OneLine(message && *message ? message : "keine Verbindung zum Datenbankserver"));
}

Error ServerError(const PGconn* conn, const PGresult* result, const Secrets& secrets) {
  if (!conn || PQstatus(conn) == CONNECTION_BAD)
    return EngineError(kDatabaseIoError, ConnectionMessage(conn, secrets)).withKind(ErrorKind::kConnectionLost);
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (!state || !primary) {
    // No error from the server itself: libpq's own, for example a lost
    // connection noticed while sending.
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    return EngineError(kDatabaseIoError, secrets.redact(OneLine(message && *message ? message : PQerrorMessage(conn))));
  }
  std::string message = primary;
  if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
    message += " (" + std::string(detail) + ")";
  return server::WithKindOfSqlState(EngineError(server::NumberOfSqlState(state), secrets.redact(OneLine(message))),
                                    state, secrets.redact(primary));
}

Secrets SecretsOf(const std::string& conninfo) {
  Secrets secrets;
  if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr)) {
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
      if (std::string_view(option->keyword) == "password" && option->val) secrets.add(option->val);
    }
    PQconninfoFree(options);
  }
  // As written: in a URI between ":" and "@" of the user part, or after
  // "password=", percent-encoded or quoted.
  const std::string_view text(conninfo);
  if (const size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    const size_t authority = scheme + 3;
    const size_t end = text.find_first_of("/?", authority);
    const std::string_view user = text.substr(authority, end == std::string_view::npos ? end : end - authority);
    if (const size_t at = user.rfind('@'); at != std::string_view::npos) {
      if (const size_t colon = user.substr(0, at).find(':'); colon != std::string_view::npos)
        secrets.add(std::string(user.substr(colon + 1, at - colon - 1)));
    }
  }
  for (size_t at = text.find("password="); at != std::string_view::npos; at = text.find("password=", at + 1)) {
    const size_t value = at + 9;
    const size_t end = text.find_first_of(" &", value);
    secrets.add(std::string(text.substr(value, end == std::string_view::npos ? end : end - value)));
  }
  return secrets;
}

}  // namespace tu::db::postgres
