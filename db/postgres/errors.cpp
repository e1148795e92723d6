#include "db/postgres/errors.h"

#include "db/database.h"

namespace tu::db::postgres {

namespace {

bool InClass(std::string_view sqlState, std::string_view errorClass) { return sqlState.substr(0, 2) == errorClass; }

// One line: libpq's messages end with a line feed, some carry several.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

}  // namespace

int NumberOfSqlState(std::string_view sqlState) {
  if (sqlState == "55P03" || sqlState == "40001" || sqlState == "40P01") return kDatabaseBusy;
  if (sqlState == "53100") return kDatabaseFull;
  if (sqlState == "53200") return kDatabaseNoMemory;
  if (sqlState == "53300") return kDatabaseCantOpen;  // too many connections
  if (InClass(sqlState, "58")) return kDatabaseIoError;
  if (sqlState == "XX001" || sqlState == "XX002") return kDatabaseCorrupt;
  // The connection goes: the server shuts down, crashes or lost the client.
  if (InClass(sqlState, "08") || sqlState == "57P01" || sqlState == "57P02" || sqlState == "57P03")
    return kDatabaseIoError;
  if (sqlState == "25006") return kDatabaseReadOnly;
  if (sqlState == "25P02") return kDatabaseAborted;
  if (InClass(sqlState, "23")) return kDatabaseConstraint;
  return kDatabaseFailed;
}

void Secrets::add(std::string secret) {
  if (secret.empty()) return;
  for (const std::string& known : secrets_) {
    if (known == secret) return;
  }
  secrets_.push_back(std::move(secret));
}

std::string Secrets::redact(std::string text) const {
  for (const std::string& secret : secrets_) {
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

std::string ConnectionMessage(const PGconn* conn, const Secrets& secrets) {
  const char* message = conn ? PQerrorMessage(conn) : nullptr;
  return secrets.redact(OneLine(message && *message ? message : "keine Verbindung zum Datenbankserver"));
}

Error ServerError(const PGconn* conn, const PGresult* result, const Secrets& secrets) {
  if (!conn || PQstatus(conn) == CONNECTION_BAD) return EngineError(kDatabaseIoError, ConnectionMessage(conn, secrets));
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (!state || !primary) {
    // No error from the server itself: libpq's own, for example a lost
    // connection noticed while sending.
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    return EngineError(kDatabaseIoError, secrets.redact(OneLine(message && *message ? message : PQerrorMessage(conn))));
  }
  std::string message = primary;
  if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) message += " (" + std::string(detail) + ")";
  return EngineError(NumberOfSqlState(state), secrets.redact(OneLine(message)));
}

}  // namespace tu::db::postgres
