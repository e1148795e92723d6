#include "db/postgres/errors.h"

#include <utility>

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

// The first name that `message` quotes, in the server's English quotes or
// in the German ones; empty when none.
std::string FirstQuoted(const std::string& message) {
  for (const auto& [open, close] : {std::pair<std::string, std::string>{"\"", "\""}, {"\u00bb", "\u00ab"}}) {
    const size_t start = message.find(open);
    if (start == std::string::npos) continue;
    const size_t end = message.find(close, start + open.size());
    if (end != std::string::npos) return message.substr(start + open.size(), end - start - open.size());
  }
  return "";
}

}  // namespace

// The server shuts down, crashed, lost the client, or ended the session
// itself (class 57P: an administrator's command, a crash of another
// process, a server starting up, the database dropped, the idle session
// timeout). (08P01, a protocol violation, is an error of one message, such
// as the wrong number of parameters.)
bool IsSessionEnd(std::string_view sqlState) {
  return (InClass(sqlState, "08") && sqlState != "08P01") || sqlState.substr(0, 3) == "57P";
}

int NumberOfSqlState(std::string_view sqlState) {
  if (sqlState == "55P03" || sqlState == "40001" || sqlState == "40P01") return kDatabaseBusy;
  if (sqlState == "53100") return kDatabaseFull;
  if (sqlState == "53200") return kDatabaseNoMemory;
  if (sqlState == "53300") return kDatabaseCantOpen;  // too many connections
  if (InClass(sqlState, "58")) return kDatabaseIoError;
  if (sqlState == "XX001" || sqlState == "XX002") return kDatabaseCorrupt;
  if (IsSessionEnd(sqlState)) return kDatabaseIoError;
  if (sqlState == "25006") return kDatabaseReadOnly;
  if (sqlState == "25P02") return kDatabaseAborted;
  if (InClass(sqlState, "23")) return kDatabaseConstraint;
  return kDatabaseFailed;
}

Error WithKindOfSqlState(const Error& error, std::string_view sqlState, const std::string& message) {
  if (sqlState == "42P01") return error.withKind(ErrorKind::kMissingTable, FirstQuoted(message));
  if (sqlState == "42703") return error.withKind(ErrorKind::kMissingColumn, FirstQuoted(message));
  if (sqlState == "55P03") return error.withKind(ErrorKind::kLockedByOther);
  if (IsSessionEnd(sqlState)) return error.withKind(ErrorKind::kConnectionLost);
  if (InClass(sqlState, "28")) return error.withKind(ErrorKind::kLoginRefused);
  if (sqlState == "42501") return error.withKind(ErrorKind::kNoPermission);
  return error;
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
  if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) message += " (" + std::string(detail) + ")";
  return WithKindOfSqlState(EngineError(NumberOfSqlState(state), secrets.redact(OneLine(message))), state,
                            secrets.redact(primary));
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
