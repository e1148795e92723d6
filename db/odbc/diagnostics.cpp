#include "db/odbc/diagnostics.h"

#include "db/database.h"
#include "db/odbc/wide.h"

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

bool IsConnectionLost(std::string_view sqlState) {
  // 08001 and 08004 say that no connection came about, 08S01 and 08003
  // that one was lost; the server's own ends of a session come as 57P0x.
  return (InClass(sqlState, "08") && sqlState != "08P01") || sqlState == "57P01" || sqlState == "57P02" ||
         sqlState == "57P03" || sqlState == "57P05";
}

int NumberOfSqlState(std::string_view sqlState) {
  if (sqlState == "HYT00" || sqlState == "HYT01" || sqlState == "55P03" || sqlState == "40001" ||
      sqlState == "40P01")
    return kDatabaseBusy;
  if (sqlState == "08001" || sqlState == "08004" || InClass(sqlState, "28") || InClass(sqlState, "IM") ||
      sqlState == "53300")
    return kDatabaseCantOpen;
  if (IsConnectionLost(sqlState) || InClass(sqlState, "58")) return kDatabaseIoError;
  if (sqlState == "HY001" || sqlState == "53200") return kDatabaseNoMemory;
  if (sqlState == "53100") return kDatabaseFull;
  if (sqlState == "XX001" || sqlState == "XX002") return kDatabaseCorrupt;
  if (sqlState == "25006") return kDatabaseReadOnly;
  if (sqlState == "25P02" || InClass(sqlState, "40")) return kDatabaseAborted;
  if (InClass(sqlState, "23")) return kDatabaseConstraint;
  return kDatabaseFailed;
}

Error OdbcError(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets, int fallback) {
  const std::vector<Diagnostic> records = DiagnosticsOf(type, handle, secrets);
  if (records.empty()) return EngineError(fallback, "der ODBC-Treiber meldet keinen Grund");
  std::string message;
  for (const Diagnostic& record : records) {
    if (!message.empty()) message += "; ";
    message += "[" + record.sqlState + "] " + record.message;
  }
  return EngineError(NumberOfSqlState(records.front().sqlState), message);
}

}  // namespace tu::db::odbc
