#include "db/odbc/diagnostics.h"

#include "db/database.h"
#include "db/engine_errors.h"
#include "db/odbc/wide.h"
#include "db/server/sql_state.h"

namespace tu::db::odbc {

namespace {

bool InClass(std::string_view sqlState, std::string_view errorClass) { return sqlState.substr(0, 2) == errorClass; }

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

}  // namespace

std::vector<Diagnostic> DiagnosticsOf(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets) {
  std::vector<Diagnostic> records;
  if (handle == SQL_NULL_HANDLE) return records;
  for (SQLSMALLINT record = 1; record <= 20; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    WideString message(512, 0);
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<size_t>(length) + 1, 0);
      rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    message.resize(std::min<size_t>(static_cast<size_t>(length), message.size() - 1));
    records.push_back({Narrow(state, 5), static_cast<long>(native), secrets.redact(OneLine(Narrow(message)))});
  }
  return records;
}

ErrorKind ConnectFailureKind(const std::vector<Diagnostic>& records, ErrorKind kind) {
  for (const Diagnostic& record : records) {
    if (InClass(record.sqlState, "28")) return ErrorKind::kLoginRefused;
  }
  if (records.empty() || (records.front().sqlState != "08001" && records.front().sqlState != "08004")) return kind;
  for (const Diagnostic& record : records) {
    for (const char* words : {"authentication failed", "no password supplied", "Authentifizierung",
                              "kein Passwort angegeben"}) {
      if (record.message.find(words) != std::string::npos) return ErrorKind::kLoginRefused;
    }
  }
  return ErrorKind::kServerUnreachable;
}

bool IsConnectionLost(std::string_view sqlState) { return server::IsSessionEnd(sqlState); }

int NumberOfSqlState(std::string_view sqlState) {
  if (sqlState == "HYT00" || sqlState == "HYT01") return kDatabaseBusy;
  // No connection came about: no driver or DSN (IM), no server, a refused
  // login.
  if (sqlState == "08001" || sqlState == "08004" || InClass(sqlState, "IM") || InClass(sqlState, "28"))
    return kDatabaseCantOpen;
  if (sqlState == "HY001") return kDatabaseNoMemory;
  return server::NumberOfSqlState(sqlState);
}

Error WithKindOf(const Error& error, const Diagnostic& diagnostic) {
  const std::string& state = diagnostic.sqlState;
  // ODBC's own names of a missing table or column (Access says them so);
  // the name is the first the message quotes, in either quotes.
  if (state == "42S02" || state == "42S22") {
    std::string name;
    for (const char quote : {'\'', '"'}) {
      const size_t start = diagnostic.message.find(quote);
      const size_t end = start == std::string::npos ? start : diagnostic.message.find(quote, start + 1);
      if (end != std::string::npos) {
        name = diagnostic.message.substr(start + 1, end - start - 1);
        break;
      }
    }
    return error.withKind(state == "42S02" ? ErrorKind::kMissingTable : ErrorKind::kMissingColumn, name);
  }
  if (state == "HYT00" || state == "HYT01") return error.withKind(ErrorKind::kLockedByOther);
  return server::WithKindOfSqlState(error, state, diagnostic.message);
}

Error OdbcError(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets, int fallback) {
  const std::vector<Diagnostic> records = DiagnosticsOf(type, handle, secrets);
  if (records.empty()) return EngineError(fallback, "der ODBC-Treiber meldet keinen Grund");
  std::string message;
  for (const Diagnostic& record : records) {
    if (!message.empty()) message += "; ";
    message += "[" + record.sqlState + "] " + record.message;
  }
  return WithKindOf(EngineError(NumberOfSqlState(records.front().sqlState), message), records.front());
}

}  // namespace tu::db::odbc
