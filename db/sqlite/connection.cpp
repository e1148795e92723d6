#include "db/sqlite/connection.h"

#include <charconv>
#include <utility>

#include "db/database.h"
#include "db/engine_errors.h"
#include "db/sqlite/errors.h"

namespace tu::db::sqlite {

namespace {

std::string Text(sqlite3_stmt* row, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  return text ? text : "";
}

// Runs a catalog query, calling `onRow` for each row.
template <typename OnRow>
void Query(Connection& c, const std::string& sql, OnRow onRow) {
  int rc = SQLITE_OK;
  Statement statement(c.db, sql, rc);
  if (rc != SQLITE_OK) throw c.errorOf(rc, sql);
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) onRow(statement.get());
  if (rc != SQLITE_DONE) throw c.errorOf(rc, sql);
}

}  // namespace

void Connection::close() {
  if (!db) return;
  cache.clear();
  sqlite3_close_v2(db);
  db = nullptr;
  trace.reset();
}

void Connection::requireOpen() const {
  if (!db) throw ClosedDatabaseError();
}

Error Connection::errorOf(int rc, const std::string& context) const {
  const Error error = SqliteError(db, rc);
  return context.empty() ? error : error.withContext(context);
}

int64_t Connection::run(const std::string& sql, const std::string& context) {
  int rc = SQLITE_OK;
  Statement statement(db, sql, rc);
  if (rc != SQLITE_OK) throw errorOf(rc, context);
  if (!statement) return 0;  // nothing but blanks
  const int64_t changesBefore = sqlite3_total_changes64(db);
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw errorOf(rc, context);
  // sqlite3_changes64 keeps the count of the last statement that changed
  // rows; it belongs to this one only when this one changed any.
  return sqlite3_total_changes64(db) == changesBefore ? 0 : sqlite3_changes64(db);
}

int64_t Connection::runAll(const std::vector<std::string>& statements, const std::string& context) {
  // Under a savepoint of its own, so that a statement that fails half-way
  // (a trigger or a constraint that ends it with FAIL) leaves no change.
  int64_t changes = 0;
  runCached("SAVEPOINT jet_statement");
  try {
    for (const std::string& sql : statements) changes = run(sql, context);
  } catch (const Error&) {
    // After an error that took the whole transaction with it, there is no
    // savepoint left to return to; nothing else to undo then.
    sqlite3_exec(db, "ROLLBACK TO jet_statement; RELEASE jet_statement", nullptr, nullptr, nullptr);
    throw;
  }
  runCached("RELEASE jet_statement");
  return changes;
}

bool Connection::BindLiterals(sqlite3_stmt* statement, const JetShape& shape, int own) {
  int index = own;
  for (const JetLiteral& literal : shape.literals) {
    ++index;
    if (literal.kind == JetLiteral::Kind::integer) {
      int64_t value = 0;
      const char* end = literal.value.data() + literal.value.size();
      const auto [ptr, ec] = std::from_chars(literal.value.data(), end, value);
      if (ec != std::errc() || ptr != end) {
        sqlite3_clear_bindings(statement);
        return false;
      }
      sqlite3_bind_int64(statement, index, value);
    } else {
      // Text as it is; a decimal as the text that the statement casts.
      sqlite3_bind_text(statement, index, literal.value.data(), static_cast<int>(literal.value.size()),
                        SQLITE_TRANSIENT);
    }
  }
  return true;
}

int64_t Connection::runShaped(const JetShape& shape, const std::string& shown, const std::string& context) {
  sqlite3_stmt* statement = cached(shape.sql, context);
  if (!BindLiterals(statement, shape, 0)) return runAll({shown}, context);
  int64_t changes = 0;
  runCached("SAVEPOINT jet_statement");
  try {
    ResetOnExit reset(statement);
    ShownAs traced(trace.get(), statement, shown);
    const int64_t changesBefore = sqlite3_total_changes64(db);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw errorOf(rc, context);
    changes = sqlite3_total_changes64(db) == changesBefore ? 0 : sqlite3_changes64(db);
  } catch (const Error&) {
    sqlite3_exec(db, "ROLLBACK TO jet_statement; RELEASE jet_statement", nullptr, nullptr, nullptr);
    throw;
  }
  runCached("RELEASE jet_statement");
  return changes;
}

void Connection::runCached(const std::string& sql) {
  sqlite3_stmt* statement = cached(sql);
  ResetOnExit reset(statement);
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw errorOf(rc, sql);
}

sqlite3_stmt* Connection::cached(const std::string& sql, const std::string& context) {
  auto it = cache.find(sql);
  if (it != cache.end()) {
    sqlite3_reset(it->second.get());
    sqlite3_clear_bindings(it->second.get());
    return it->second.get();
  }
  int rc = SQLITE_OK;
  Statement statement(db, sql, rc);
  if (rc != SQLITE_OK) throw errorOf(rc, context.empty() ? sql : context);
  return cache.emplace(sql, std::move(statement)).first->second.get();
}

const Schema& Connection::currentSchema() {
  if (!schemaLoaded) loadSchema();
  return schema;
}

void Connection::loadSchema() {
  SchemaBuilder tables;
  Query(*this,
        "SELECT m.name, p.name, p.type, p.pk FROM sqlite_schema AS m JOIN pragma_table_info(m.name) AS p"
        " WHERE m.type = 'table' AND substr(m.name, 1, 7) <> 'sqlite_' ORDER BY m.rowid, p.cid",
        [&](sqlite3_stmt* row) {
          tables.addColumn(Text(row, 0), Text(row, 1), Text(row, 2));
          // pk is the column's place in the primary key, from 1; 0 outside it.
          const int keyPosition = sqlite3_column_int(row, 3);
          if (keyPosition <= 0) return;
          std::vector<std::string>& key = tables.find(Text(row, 0))->primaryKey;
          if (key.size() < static_cast<size_t>(keyPosition)) key.resize(static_cast<size_t>(keyPosition));
          key[static_cast<size_t>(keyPosition) - 1] = Text(row, 1);
        });
  Query(*this,
        "SELECT m.name, i.name FROM sqlite_schema AS m JOIN pragma_index_list(m.name) AS i"
        " WHERE m.type = 'table'",
        [&](sqlite3_stmt* row) {
          if (TableInfo* table = tables.find(Text(row, 0))) table->indexes.push_back(Text(row, 1));
        });
  schema = tables.build();
  schemaLoaded = true;
}

}  // namespace tu::db::sqlite
