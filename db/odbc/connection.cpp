#include "db/odbc/connection.h"

#include "base/text.h"
#include "db/database.h"
#include "db/engine_errors.h"
#include "db/odbc/connection_string.h"
#include "db/odbc/diagnostics.h"
#include "db/odbc/values.h"
#include "db/odbc/wide.h"

namespace tu::db::odbc {

std::string WithParameters(const Statement& statement) {
  if (statement.params.empty()) return statement.sql;
  size_t next = 0;
  return WithLiterals(statement.sql, [&](size_t i) {
    if (statement.sql[i] != '?' || next >= statement.params.size()) return Placeholder{};
    return Placeholder{1, &statement.params[next++].text};
  });
}

Connection::Connection(const std::string& connectionString, Secrets secrets, std::vector<Diagnostic>* diagnostics)
    : env_(SQL_HANDLE_ENV, SQL_NULL_HANDLE), secrets_(std::move(secrets)) {
  if (!env_) throw EngineError(kDatabaseCantOpen, "der ODBC-Treibermanager ist nicht verfügbar");
  SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  dbc_ = Handle(SQL_HANDLE_DBC, env_.get());
  if (!dbc_) throw OdbcError(SQL_HANDLE_ENV, env_.get(), secrets_, kDatabaseCantOpen);
  WideString in = Widen(connectionString);
  WideString out(4096, 0);
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnectW(dbc_.get(), nullptr, in.data(), static_cast<SQLSMALLINT>(in.size()),
                                         out.data(), static_cast<SQLSMALLINT>(out.size()), &outLength,
                                         SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    const std::vector<Diagnostic> records = DiagnosticsOf(SQL_HANDLE_DBC, dbc_.get(), secrets_);
    if (diagnostics) *diagnostics = records;
    Error error = OdbcError(SQL_HANDLE_DBC, dbc_.get(), secrets_, kDatabaseCantOpen);
    if (error.number() != kDatabaseBusy) {
      error = Error(kDatabaseCantOpen, error.description())
                  .withKind(ConnectFailureKind(records, error.kind()), error.object());
    }
    close();
    throw error;
  }
  dbc_.setConnected(true);
  // The connection as the driver completed it may spell out a password of
  // the DSN's.
  out.resize(std::min<size_t>(static_cast<size_t>(outLength), out.size()));
  secrets_.addAll(SecretsOf(Narrow(out)));
  // SQL_CB_DELETE (or no answer): a commit deletes the prepared statements.
  const std::optional<SQLUSMALLINT> commit = infoNumber(SQL_CURSOR_COMMIT_BEHAVIOR);
  const std::optional<SQLUSMALLINT> rollback = infoNumber(SQL_CURSOR_ROLLBACK_BEHAVIOR);
  commitDeletesPrepared_ = !commit || *commit == SQL_CB_DELETE || !rollback || *rollback == SQL_CB_DELETE;
  trace_ = Trace::Open();
}

void Connection::close() {
  lost_ = false;
  waiting_.clear();
  forgetPrepared();  // before the connection they belong to
  *connected_ = false;  // the cursors' handles go with it
  dbc_.reset();
  env_.reset();
  transaction_ = false;
  trace_.reset();
}

void Connection::requireOpen() const {
  if (!dbc_) throw ClosedDatabaseError();
}

std::string Connection::info(SQLUSMALLINT info) const {
  requireOpen();
  WideString text(256, 0);
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_.get(), info, text.data(),
                                 static_cast<SQLSMALLINT>(text.size() * sizeof(SQLWCHAR)), &length)))
    return "";
  text.resize(std::min(static_cast<size_t>(length) / sizeof(SQLWCHAR), text.size()));
  return Narrow(text);
}

std::optional<SQLUSMALLINT> Connection::infoNumber(SQLUSMALLINT info) const {
  requireOpen();
  SQLUSMALLINT value = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_.get(), info, &value, sizeof value, &length))) return std::nullopt;
  return value;
}

void Connection::fail(SQLSMALLINT type, SQLHANDLE handle) { throw failure(type, handle); }

Error Connection::failure(SQLSMALLINT type, SQLHANDLE handle) {
  const std::vector<Diagnostic> records = DiagnosticsOf(type, handle, secrets_);
  Error error = OdbcError(type, handle, secrets_);
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLGetConnectAttrW(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  if (dead == SQL_CD_TRUE || (!records.empty() && IsConnectionLost(records.front().sqlState))) {
    // The connection is gone, and its transaction with it.
    if (error.number() != kDatabaseIoError) error = Error(kDatabaseIoError, error.description());
    error = error.withKind(ErrorKind::kConnectionLost);
    lost_ = true;
  }
  return error;
}

std::vector<Rows> Connection::run(const Statement& statement) {
  requireOpen();
  flush();
  trace(statement);
  Handle stmt(SQL_HANDLE_STMT, dbc_.get());
  try {
    return results(statement, stmt, false);
  } catch (const Error&) {
    stmt.reset();
    if (lost_) close();  // after the statement's handle, which belongs to it
    throw;
  }
}

std::vector<Rows> Connection::results(const Statement& statement, Handle& stmt, bool cursor) {
  if (!stmt) fail(SQL_HANDLE_DBC, dbc_.get());
  if (cursor) {
    // A keyset-driven cursor that locks the rows it positions on; a driver
    // that cannot keep one refuses here.
    if (!SQL_SUCCEEDED(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_CURSOR_TYPE,
                                       reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), SQL_IS_UINTEGER)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK),
                                       SQL_IS_UINTEGER)))
      fail(SQL_HANDLE_STMT, stmt.get());
  }

  BoundParameters bound;
  if (!bound.bind(stmt.get(), statement.params)) fail(SQL_HANDLE_STMT, stmt.get());
  WideString sql = Widen(statement.sql);
  const SQLRETURN rc = SQLExecDirectW(stmt.get(), sql.data(), static_cast<SQLINTEGER>(sql.size()));
  if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt.get());
  return collect(stmt, rc, cursor, statement.described);
}

Rows Connection::runPrepared(const Statement& statement) {
  requireOpen();
  flush();
  trace(statement);
  auto found = prepared_.find(statement.sql);
  try {
    if (found == prepared_.end()) {
      Handle stmt(SQL_HANDLE_STMT, dbc_.get());
      if (!stmt) fail(SQL_HANDLE_DBC, dbc_.get());
      WideString sql = Widen(statement.sql);
      if (!SQL_SUCCEEDED(SQLPrepareW(stmt.get(), sql.data(), static_cast<SQLINTEGER>(sql.size()))))
        fail(SQL_HANDLE_STMT, stmt.get());
      // A long import meets few shapes; a runaway count of texts is dropped.
      if (prepared_.size() >= 500) prepared_.clear();
      found = prepared_.emplace(statement.sql, std::move(stmt)).first;
    }
    Handle& stmt = found->second;
    BoundParameters bound;
    SQLFreeStmt(stmt.get(), SQL_RESET_PARAMS);
    if (!bound.bind(stmt.get(), statement.params)) fail(SQL_HANDLE_STMT, stmt.get());
    const SQLRETURN rc = SQLExecute(stmt.get());
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt.get());
    Rows rows = std::move(collect(stmt, rc, true).front());
    SQLFreeStmt(stmt.get(), SQL_CLOSE);
    return rows;
  } catch (const Error&) {
    if (found != prepared_.end()) {
      SQLFreeStmt(found->second.get(), SQL_CLOSE);
      if (lost_) prepared_.clear();
    }
    if (lost_) close();
    throw;
  }
}

Cursor Connection::openCursor(const Statement& statement) {
  requireOpen();
  flush();
  trace(statement);
  Cursor cursor(Handle(SQL_HANDLE_STMT, dbc_.get()), connected_);
  try {
    cursor.rows = std::move(results(statement, cursor.stmt, true).front());
  } catch (const Error&) {
    cursor.stmt.reset();
    if (lost_) close();
    throw;
  }
  return cursor;
}

void Connection::updateAt(Cursor& cursor, size_t position, const std::vector<std::optional<Parameter>>& fields) {
  requireOpen();
  std::string record = "positioned UPDATE of row " + std::to_string(position + 1) + ":";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]) record += " " + cursor.rows.columns.at(i).name + " = " + WithParameters({"?", {*fields[i]}});
  }
  trace(Statement{record});
  Handle& stmt = cursor.stmt;
  // Each column bound to its text, or ignored where it keeps its value.
  std::vector<WideString> texts(fields.size());
  std::vector<SQLLEN> lengths(fields.size(), SQL_COLUMN_IGNORE);
  try {
    if (!SQL_SUCCEEDED(SQLFetchScroll(stmt.get(), SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(position + 1))))
      fail(SQL_HANDLE_STMT, stmt.get());
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] && fields[i]->text) {
        texts[i] = Widen(*fields[i]->text);
        lengths[i] = static_cast<SQLLEN>(texts[i].size() * sizeof(SQLWCHAR));
      } else if (fields[i]) {
        lengths[i] = SQL_NULL_DATA;
      }
      texts[i].reserve(1);
      if (!SQL_SUCCEEDED(SQLBindCol(stmt.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, texts[i].data(),
                                    static_cast<SQLLEN>((texts[i].size() + 1) * sizeof(SQLWCHAR)), &lengths[i])))
        fail(SQL_HANDLE_STMT, stmt.get());
    }
    const SQLRETURN rc = SQLSetPos(stmt.get(), 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
    SQLFreeStmt(stmt.get(), SQL_UNBIND);
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt.get());
  } catch (const Error&) {
    SQLFreeStmt(stmt.get(), SQL_UNBIND);
    if (lost_) {
      stmt.reset();
      close();
    }
    throw;
  }
}

std::vector<Rows> Connection::collect(Handle& stmt, SQLRETURN rc, bool first,
                                      const std::vector<const std::vector<Rows::Column>*>& described) {
  std::vector<Rows> results;
  while (rc != SQL_NO_DATA || results.empty()) {
    const size_t index = results.size();
    Rows& result = results.emplace_back();
    SQLSMALLINT columns = 0;
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(SQLNumResultCols(stmt.get(), &columns))) fail(SQL_HANDLE_STMT, stmt.get());
    const std::vector<Rows::Column>* known = index < described.size() ? described[index] : nullptr;
    if (known && known->size() == static_cast<size_t>(columns)) result.columns = *known;
    if (columns > 0) {
      for (SQLUSMALLINT c = static_cast<SQLUSMALLINT>(result.columns.size() + 1);
           c <= static_cast<SQLUSMALLINT>(columns); ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(stmt.get(), c, name, 256, &nameLength, &type, &size, &digits, &nullable)))
          fail(SQL_HANDLE_STMT, stmt.get());
        SQLWCHAR typeName[64] = {};
        SQLSMALLINT typeNameBytes = 0;
        if (!SQL_SUCCEEDED(SQLColAttributeW(stmt.get(), c, SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                                            &typeNameBytes, nullptr)))
          typeNameBytes = 0;
        const size_t typeNameLength = std::min<size_t>(static_cast<size_t>(typeNameBytes) / sizeof(SQLWCHAR), 63);
        result.columns.push_back({Narrow(name, std::min<size_t>(static_cast<size_t>(nameLength), 255)), type,
                                  Narrow(typeName, typeNameLength)});
      }
      for (;;) {
        const SQLRETURN fetched = SQLFetch(stmt.get());
        if (fetched == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(fetched)) fail(SQL_HANDLE_STMT, stmt.get());
        std::vector<std::optional<std::string>>& row = result.rows.emplace_back();
        row.reserve(static_cast<size_t>(columns));
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
          // Most fields fit one chunk; a longer one comes in pieces.
          WideString longer;
          SQLWCHAR chunk[256];
          for (;;) {
            SQLLEN length = 0;
            const SQLRETURN got = SQLGetData(stmt.get(), c, SQL_C_WCHAR, chunk, sizeof chunk, &length);
            if (got == SQL_NO_DATA) {
              row.emplace_back(Narrow(longer));
              break;
            }
            if (!SQL_SUCCEEDED(got)) fail(SQL_HANDLE_STMT, stmt.get());
            if (length == SQL_NULL_DATA) {
              row.emplace_back();
              break;
            }
            const size_t capacity = sizeof chunk / sizeof(SQLWCHAR) - 1;
            const size_t units = length == SQL_NO_TOTAL || static_cast<size_t>(length) / sizeof(SQLWCHAR) > capacity
                                     ? capacity
                                     : static_cast<size_t>(length) / sizeof(SQLWCHAR);
            if (got == SQL_SUCCESS && longer.empty()) {
              row.emplace_back(Narrow(chunk, units));
              break;
            }
            longer.append(chunk, units);
            if (got == SQL_SUCCESS) {  // else truncated: the rest follows
              row.emplace_back(Narrow(longer));
              break;
            }
          }
        }
      }
    } else if (rc != SQL_NO_DATA) {
      SQLLEN count = 0;
      if (SQL_SUCCEEDED(SQLRowCount(stmt.get(), &count)) && count > 0) result.changed = count;
    }
    if (first) break;  // the cursor stays open
    rc = SQLMoreResults(stmt.get());
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt.get());
  }
  return results;
}

Rows Connection::catalog(CatalogCall call, const std::string& table) {
  requireOpen();
  flush();
  Handle stmt(SQL_HANDLE_STMT, dbc_.get());
  try {
    if (!stmt) fail(SQL_HANDLE_DBC, dbc_.get());
    WideString name = Widen(table);
    WideString tableType = Widen("TABLE");
    SQLWCHAR* named = name.data();
    const SQLSMALLINT length = static_cast<SQLSMALLINT>(name.size());
    SQLRETURN rc = SQL_ERROR;
    switch (call) {
      case CatalogCall::tables:
        rc = SQLTablesW(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0, tableType.data(),
                        static_cast<SQLSMALLINT>(tableType.size()));
        break;
      case CatalogCall::columns:
        rc = SQLColumnsW(stmt.get(), nullptr, 0, nullptr, 0, named, length, nullptr, 0);
        break;
      case CatalogCall::indexes:
        rc = SQLStatisticsW(stmt.get(), nullptr, 0, nullptr, 0, named, length, SQL_INDEX_ALL, SQL_QUICK);
        break;
      case CatalogCall::rowIdentity:
        rc = SQLSpecialColumnsW(stmt.get(), SQL_BEST_ROWID, nullptr, 0, nullptr, 0, named, length, SQL_SCOPE_SESSION,
                                SQL_NULLABLE);
        break;
    }
    if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, stmt.get());
    return collect(stmt, rc, false).front();
  } catch (const Error&) {
    stmt.reset();
    if (lost_) close();
    throw;
  }
}

void Connection::setAutocommit(bool on) {
  const SQLRETURN rc = SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                          SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(rc)) {
    const Error error = failure(SQL_HANDLE_DBC, dbc_.get());
    if (lost_) close();
    throw error;
  }
}

void Connection::begin() {
  requireOpen();
  setAutocommit(false);
  transaction_ = true;
}

void Connection::endTransaction(SQLSMALLINT completion) {
  requireOpen();
  transaction_ = false;
  if (commitDeletesPrepared_) prepared_.clear();
  trace(Statement{completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK"});
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), completion))) {
    const Error error = failure(SQL_HANDLE_DBC, dbc_.get());
    if (lost_) {
      close();
      throw error;
    }
    SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                     SQL_IS_UINTEGER);
    throw error;
  }
  setAutocommit(true);
}

void Connection::commit() {
  flush();
  endTransaction(SQL_COMMIT);
}

void Connection::rollback() {
  waiting_.clear();
  endTransaction(SQL_ROLLBACK);
}

namespace {

// The most units that wait for the next call; more go out at once.
constexpr size_t kMostWaiting = 256;

}  // namespace

void Connection::runLater(std::vector<Statement> statements, bool guarded, Later later) {
  requireOpen();
  if (!inTransaction()) {
    std::vector<Rows> results;
    try {
      results = exchange({std::move(statements), false, {}});
    } catch (const Error& error) {
      const Error failure = later.describe ? later.describe(error) : error;
      if (!later.failed) throw failure;
      return later.failed(failure);
    }
    return later.done(results);
  }
  waiting_.add({std::move(statements), guarded, std::move(later)});
  if (waiting_.size() >= kMostWaiting) flush();
}

void Connection::flush() {
  if (!waiting_.empty()) exchange({});
}

std::vector<Rows> Connection::exchange(server::Waiting<Statement, Rows>::Unit current) {
  return waiting_.exchange(std::move(current), [this](const std::vector<Statement>& statements,
                                                      server::Outcome& outcome) {
    if (together_ && statements.size() > 1) return together_->send(*this, statements, outcome);
    return runEach(statements, outcome);
  });
}

std::vector<Rows> Connection::runEach(const std::vector<Statement>& statements, server::Outcome& outcome) {
  std::vector<Rows> results;
  for (const Statement& statement : statements) {
    try {
      if (statement.params.empty()) {
        std::vector<Rows> rows = run(statement);
        results.push_back(rows.empty() ? Rows{} : std::move(rows.front()));
      } else {
        results.push_back(runPrepared(statement));
      }
    } catch (const Error& error) {
      if (!isOpen()) throw;  // the connection is gone, and its transaction
      outcome.failure = error;
      outcome.failedAt = results.size();
      break;
    }
  }
  return results;
}

void Connection::trace(const Statement& statement) {
  if (trace_) trace_->add(secrets_.redact(statement.written.empty() ? WithParameters(statement) : statement.written));
}

}  // namespace tu::db::odbc
