#include "db/server/sql_state.h"

#include <utility>

#include "db/database.h"

namespace tu::db::server {

namespace {

bool InClass(std::string_view sqlState, std::string_view errorClass) { return sqlState.substr(0, 2) == errorClass; }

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

}  // namespace tu::db::server
