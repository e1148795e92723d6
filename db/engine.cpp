#include "db/engine.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "db/jet/tokenizer.h"

namespace tu::db {

// `error` of the Jet statement `jet`; a missing column whose table the
// engine did not name gets the table the statement works on: the name
// after UPDATE, FROM or INTO.
Error Engine::InStatement(const Error& error, const std::string& jet) {
  if (error.kind() != ErrorKind::kMissingColumn || !error.objectTable().empty()) return error;
  const std::string statement = "(" + jet + ")";
  for (const char* keyword : {"(UPDATE ", " FROM ", " INTO ", "(SELECT * FROM "}) {
    std::string table = WordAfter(statement, keyword);
    if (!table.empty()) return error.withKind(error.kind(), error.object(), table);
  }
  return error;
}

JetStatement Engine::translate(const std::string& jet) {
  const Schema& tables = schema();
  return translations_.statement(jet, tables, dialect());
}

JetQuery Engine::translateQuery(const std::string& jet) {
  const Schema& tables = schema();
  return translations_.query(jet, tables, dialect());
}

int64_t Engine::execute(std::string_view sql, int options) {
  requireOpen();
  const std::string jet(sql);
  const bool wasInTransaction = inTransaction();
  try {
    JetStatement translated;
    try {
      translated = translate(jet);
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
    // Also when the statement fails: part of it may have been carried out
    // before the rollback, and the schema is read again either way.
    if (translated.changesSchema) forgetSchema();
    return run(std::move(translated), jet, options);
  } catch (const Error& error) {
    // A failing statement that took the open transaction with it is never
    // skipped: what the caller does next would run outside it.
    const bool transactionLost = wasInTransaction && !inTransaction();
    if ((options & kFailOnError) || transactionLost || EndsFile(error.number())) throw InStatement(error, jet);
    return 0;
  }
}

std::unique_ptr<ResultSet> Engine::openResultSet(std::string_view sql, const std::vector<Value>& params) {
  requireOpen();
  const std::string jet(sql);
  JetQuery query;
  try {
    query = translateQuery(jet);
  } catch (const Error& error) {
    throw error.withContext(jet);
  }
  try {
    return openRows(query, params, jet);
  } catch (const Error& error) {
    throw InStatement(error, jet);
  }
}

void Engine::addDateField(std::string_view table, std::string_view column) {
  requireOpen();
  const TableInfo* info = schema().findTable(table);
  if (!info) throw MissingTableError(std::string(table));
  if (const ColumnInfo* existing = info->findColumn(column))
    throw EngineError(kDatabaseFailed,
                      "Das Feld " + existing->name + " ist in der Tabelle " + info->name + " bereits vorhanden");
  const std::string name = info->name;
  forgetSchema();
  addDateColumn(name, column);
}

bool Engine::hasIndexOn(std::string_view table, const std::vector<std::string>& columns) {
  requireOpen();
  const TableInfo* info = schema().findTable(table);
  if (!info) return false;
  for (const std::string& index : info->indexes) {
    const std::vector<std::string> indexed = indexColumns(index);
    if (indexed.size() >= columns.size() &&
        std::equal(columns.begin(), columns.end(), indexed.begin(),
                   [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); }))
      return true;
  }
  return false;
}

std::vector<std::string> Engine::columnsOf(std::string_view table) {
  requireOpen();
  std::vector<std::string> names;
  if (const TableInfo* info = schema().findTable(table)) {
    for (const ColumnInfo& column : info->columns) names.push_back(column.name);
  }
  return names;
}

std::vector<std::string> Engine::primaryKeyOf(std::string_view table) {
  requireOpen();
  const TableInfo* info = schema().findTable(table);
  return info ? info->primaryKey : std::vector<std::string>{};
}

void Engine::beginTrans() {
  requireOpen();
  if (inTransaction()) throw EngineError(kDatabaseFailed, "Es ist bereits eine Transaktion offen");
  beginOnConnection();
  transactionBegun_ = true;
}

void Engine::commitTrans() {
  requireOpen();
  const bool begun = std::exchange(transactionBegun_, false);
  if (!inTransaction()) {
    if (begun) {
      throw EngineError(kDatabaseAborted, "Die Transaktion wurde vom " + abandonedBy_ +
                                              " abgebrochen; ihre Änderungen sind verloren");
    }
    throw EngineError(kDatabaseFailed, "Es ist keine Transaktion offen");
  }
  try {
    commitOnConnection();
  } catch (const Error&) {
    // A commit that failed and left the transaction open (another reader
    // still busy) may be tried again.
    transactionBegun_ = inTransaction();
    throw;
  }
}

void Engine::rollback() {
  transactionBegun_ = false;
  if (!connectionInTransaction()) return;
  forgetSchema();  // the rollback may take tables and columns back
  rollBackOnConnection();
}

}  // namespace tu::db
