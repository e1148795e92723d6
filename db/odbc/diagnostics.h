// What the driver manager and the driver report about a failed call, read
// through SQLGetDiagRecW, and the number of the error table it stands for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "db/odbc/api.h"
#include "db/secrets.h"

namespace tu::db::odbc {

struct Diagnostic {
  std::string sqlState;  // five characters
  long nativeError = 0;
  std::string message;   // one line, cleaned of the secrets
};

// Every diagnostic record of `handle` of `type`, in order.
std::vector<Diagnostic> DiagnosticsOf(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets);

// The number of the error table for a SQLSTATE: ODBC's own states (a
// connection that did not come about, a timeout, no memory) and the
// standard classes, as a server reports them through its driver
// (db/server/sql_state.h: constraints, locks not available, a lost
// connection, resources).
int NumberOfSqlState(std::string_view sqlState);

// `error` with the kind that `diagnostic` says: a missing table (42S02,
// 42P01) or column (42S22, 42703) named as the message quotes it, a lock or
// a timeout (HYT00, 55P03), a lost connection (08...), a refused login (28...).
Error WithKindOf(const Error& error, const Diagnostic& diagnostic);

// The kind of a connection that did not come about, from its records: a
// refused login (a state of class 28, as newer psqlODBC versions report
// it), or, for a connection that failed (08001, 08004, as psqlODBC 13
// reports every failed connect), a refused login where the message holds
// the server's or libpq's words for one (English or German: a wrong or
// missing password, a failed authentication), else an unreachable server.
// Other records keep `kind`.
ErrorKind ConnectFailureKind(const std::vector<Diagnostic>& records, ErrorKind kind);

// True for the states of a connection that is gone: the transaction went
// with it.
bool IsConnectionLost(std::string_view sqlState);

// The error of the failed call on `handle`: the number and kind of its first
// record's state, the messages of all records as description ("[SQLSTATE]
// message").
// `fallback` is the number when the driver gave no record.
Error OdbcError(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets, int fallback = kDatabaseFailed);

}  // namespace tu::db::odbc
