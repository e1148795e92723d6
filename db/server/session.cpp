#include "db/server/session.h"

#include "db/database.h"
#include "db/jet/tokenizer.h"
#include "db/server/dialect.h"
#include "db/server/lock.h"

namespace tu::db::server {

namespace {

constexpr const char* kSavepoint = "tarifupdate";

}  // namespace

Session OpenSession(const RunSql& run) {
  // The application name by which other tarifupdates know this session
  // (lock.h), whatever the connection string says: libpq also gives it at
  // the connect, an ODBC driver has no keyword of its own for it.
  std::vector<std::string> statements = {
      std::string("SET application_name = '") + server::kApplicationName + "'",
      "SET DateStyle = 'ISO, YMD'",
      "SET standard_conforming_strings = on",
  };
  const size_t first = statements.size();
  const std::vector<std::string> exclusive = server::ExclusiveOpenQueries();
  for (const std::string& query : exclusive) statements.push_back(query);
  const size_t function = statements.size();
  statements.push_back(CreateUpperCaseFunction());
  statements.push_back(CreateCurrencyFunction());
  statements.push_back(PostgresDialect::KeywordQuery());
  for (std::string& query : CatalogQueries()) statements.push_back(std::move(query));
  const std::vector<TextRows> results = run(statements);
  std::vector<std::string> values;
  for (size_t k = 0; k < exclusive.size(); ++k) {
    const char* value = results.at(first + k).text(0, 0);
    values.emplace_back(value ? value : "");
  }
  server::CheckExclusiveOpen(values);
  Session session;
  const TextRows& keywordRows = results.at(function + 2);
  for (int row = 0; row < keywordRows.rows(); ++row) session.keywords.insert(keywordRows.text(row, 0));
  session.catalog = ReadCatalog(results.at(function + 3), results.at(function + 4));
  return session;
}

Catalog ReadCatalog(const RunSql& run) {
  const std::vector<TextRows> results = run(CatalogQueries());
  return ReadCatalog(results.at(0), results.at(1));
}

bool UnderSavepointWhen(bool skipping, int options) { return skipping || !(options & kFailOnError); }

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

}  // namespace tu::db::server
