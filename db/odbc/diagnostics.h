// What the driver manager and the driver report about a failed call, read
// through SQLGetDiagRecW, and the number of the error table it stands for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/odbc/api.h"
#include "db/secrets.h"
#include "platform/errors.h"

namespace tu::db::odbc {

struct Diagnostic {
  std::string sqlState;  // five characters
  long nativeError = 0;
  std::string message;   // one line, cleaned of the secrets
};

// Every diagnostic record of `handle` of `type`, in order.
std::vector<Diagnostic> DiagnosticsOf(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets);

// The number of the error table for a SQLSTATE: ODBC's own states (a
// connection that failed or was lost, a login refused, a timeout, a table
// or column that does not exist) and the standard classes a server reports
// through its driver (constraints, serialization failures, locks not
// available, resources).
int NumberOfSqlState(std::string_view sqlState);

// True for the states of a connection that is gone: the transaction went
// with it.
bool IsConnectionLost(std::string_view sqlState);

// The error of the failed call on `handle`: the number of its first record's
// state, the messages of all records as description ("[SQLSTATE] message").
// `fallback` is the number when the driver gave no record.
Error OdbcError(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets, int fallback = kDatabaseFailed);

}  // namespace tu::db::odbc
