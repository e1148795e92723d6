#include "db/server/session.h"

#include "db/database.h"
#include "db/jet/tokenizer.h"
#include "db/server/dialect.h"

namespace tu::db::postgres {

namespace {

constexpr const char* kSavepoint = "tarifupdate";

// The other client sessions on this database, another tarifupdate's among
// them: while there is one, the open fails. Where the server hides
// another role's sessions (backend_type is null then), those busy with
// VACUUM or ANALYZE are taken for the server's own autovacuum workers.
constexpr const char* kOtherSessions =
    "SELECT count(*) FROM pg_catalog.pg_stat_activity a"
    " WHERE a.datname = current_database() AND a.pid <> pg_catalog.pg_backend_pid()"
    " AND coalesce(a.backend_type, 'client backend') = 'client backend'"
    " AND (a.backend_type IS NOT NULL OR a.pid NOT IN (SELECT pid FROM pg_catalog.pg_stat_progress_vacuum"
    " UNION ALL SELECT pid FROM pg_catalog.pg_stat_progress_analyze))";

}  // namespace

Session OpenSession(const RunSql& run) {
  std::vector<std::string> statements = {
      "SET DateStyle = 'ISO, YMD'",
      "SET standard_conforming_strings = on",
      kOtherSessions,
      CreateUpperCaseFunction(),
      PostgresDialect::KeywordQuery(),
  };
  for (std::string& query : CatalogQueries()) statements.push_back(std::move(query));
  const std::vector<TextRows> results = run(statements);
  const char* others = results.at(2).text(0, 0);
  if (!others || std::string_view(others) != "0")
    throw EngineError(kDatabaseBusy, "Mit der Datenbank sind " + std::string(others ? others : "?") +
                                         " andere Sitzungen verbunden")
        .withKind(ErrorKind::kLockedByOther);
  Session session;
  for (int row = 0; row < results[4].rows(); ++row) session.keywords.insert(results[4].text(row, 0));
  session.catalog = ReadCatalog(results.at(5), results.at(6));
  return session;
}

Catalog ReadCatalog(const RunSql& run) {
  const std::vector<TextRows> results = run(CatalogQueries());
  return ReadCatalog(results.at(0), results.at(1));
}

std::optional<std::string> LockStatement(const Schema& schema) {
  std::string tables;
  for (const TableInfo& table : schema.tables()) tables += (tables.empty() ? "" : ", ") + QuoteName(table.name);
  if (tables.empty()) return std::nullopt;
  return "LOCK TABLE " + tables + " IN ACCESS EXCLUSIVE MODE NOWAIT";
}

std::vector<std::string> UnderSavepoint(std::vector<std::string> statements) {
  statements.insert(statements.begin(), std::string("SAVEPOINT ") + kSavepoint);
  statements.push_back(std::string("RELEASE SAVEPOINT ") + kSavepoint);
  return statements;
}

std::vector<std::string> UndoSavepoint() {
  return {std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint, std::string("RELEASE SAVEPOINT ") + kSavepoint};
}

std::string AddDateColumnStatement(const std::string& table, const std::string& column, const Dialect& dialect) {
  return "ALTER TABLE " + QuoteName(table) + " ADD COLUMN " + QuoteName(dialect.newName(column, false)) + " date";
}

}  // namespace tu::db::postgres
