#include "db/postgres/postgres_database.h"

#include <algorithm>
#include <utility>

#include "db/jet/token_text.h"
#include "db/jet/translator.h"
#include "db/postgres/catalog.h"
#include "db/postgres/connection.h"
#include "db/postgres/dialect.h"
#include "db/postgres/result_set.h"
#include "db/server_lock.h"
#include "platform/text.h"

namespace tu::db {

namespace {

using postgres::Command;
using postgres::Connection;
using postgres::Result;

class PostgresDatabase : public Database {
 public:
  explicit PostgresDatabase(std::shared_ptr<Connection> connection) : c_(std::move(connection)) {}
  ~PostgresDatabase() override { c_->close(); }

  // The statements of the open, in one round trip: the session's settings,
  // the exclusive open (db/server_lock.h), the collation for text, the
  // keywords and the catalog. Creating the collation is a write: a server
  // or database that takes no writes refuses it (read-only).
  void open() {
    std::vector<Command> commands = {
        Command{"SET DateStyle = 'ISO, YMD'"},
        Command{"SET standard_conforming_strings = on"},
    };
    const std::vector<std::string> exclusive = server::ExclusiveOpenQueries();
    for (const std::string& query : exclusive) commands.push_back(Command{query});
    const size_t collation = commands.size();
    commands.push_back(Command{postgres::CreateNoCaseCollation()});
    commands.push_back(Command{postgres::PostgresDialect::KeywordQuery()});
    for (Command& query : postgres::CatalogQueries()) commands.push_back(std::move(query));
    const std::vector<Result> results = c_->roundTrip(commands);
    std::vector<std::string> values;
    for (size_t k = 0; k < exclusive.size(); ++k) values.push_back(results[2 + k].text(0, 0));
    server::CheckExclusiveOpen(values);
    std::unordered_set<std::string> keywords;
    const Result& keywordRows = results[collation + 1];
    for (int row = 0; row < keywordRows.rows(); ++row) keywords.insert(keywordRows.text(row, 0));
    dialect_.setKeywords(std::move(keywords));
    catalog_ = postgres::ReadCatalog(results[collation + 2], results[collation + 3]);
  }

  int64_t execute(std::string_view sql, int options) override {
    c_->requireOpen();
    const std::string jet(sql);
    const bool wasInTransaction = inTransaction();
    try {
      JetStatement translated;
      try {
        translated = TranslateJet(jet, schema(), dialect_);
      } catch (const Error& error) {
        throw error.withContext(jet);
      }
      // Also when the statement fails: the catalog is read again either way.
      if (translated.changesSchema) schemaChanged();
      std::vector<Command> commands;
      for (std::string& statement : translated.statements) commands.push_back(Command{std::move(statement)});
      try {
        return c_->run(commands).back().changed();
      } catch (const Error& error) {
        throw error.withContext(jet);
      }
    } catch (const Error& error) {
      // A failing statement that took the open transaction with it is never
      // skipped: what the caller does next would run outside it.
      const bool transactionLost = wasInTransaction && !inTransaction();
      if ((options & kFailOnError) || transactionLost || EndsFile(error.number())) throw;
      return 0;
    }
  }

  std::unique_ptr<ResultSet> openResultSet(std::string_view sql, const std::vector<Value>& params) override {
    c_->requireOpen();
    const std::string jet(sql);
    JetQuery query;
    try {
      query = TranslateJetQuery(jet, schema(), dialect_);
      // Rows in the order of the primary key, as Jet gives a table's rows,
      // where the statement names none: the server's physical order changes
      // with every update.
      const auto key = catalog_.primaryKeys.find(query.table->name);
      if (key != catalog_.primaryKeys.end() && TokenText(jet).findAtTopLevel("ORDER", 0) == TokenText::npos) {
        query.sql += " ORDER BY ";
        for (size_t k = 0; k < key->second.size(); ++k) query.sql += (k ? ", " : "") + QuoteName(key->second[k]);
      }
    } catch (const Error& error) {
      throw error.withContext(jet);
    }
    return postgres::OpenPostgresResultSet(c_, query, params, jet);
  }

  void addDateField(std::string_view table, std::string_view column) override {
    c_->requireOpen();
    const TableInfo* info = schema().findTable(table);
    if (!info) throw EngineError(kDatabaseFailed, "Tabelle nicht gefunden: " + std::string(table));
    if (const ColumnInfo* existing = info->findColumn(column))
      throw EngineError(kDatabaseFailed,
                        "Das Feld " + existing->name + " ist in der Tabelle " + info->name + " bereits vorhanden");
    const std::string sql = "ALTER TABLE " + QuoteName(info->name) + " ADD COLUMN " +
                            QuoteName(dialect_.newName(std::string(column), false)) + " date";
    schemaChanged();
    try {
      c_->run(Command{sql});
    } catch (const Error& error) {
      throw error.withContext(sql);
    }
  }

  bool hasIndexOn(std::string_view table, const std::vector<std::string>& columns) override {
    c_->requireOpen();
    const TableInfo* info = schema().findTable(table);
    if (!info) return false;
    for (const std::string& index : info->indexes) {
      const std::vector<std::string>& indexed = catalog_.indexColumns[index];
      if (indexed.size() >= columns.size() &&
          std::equal(columns.begin(), columns.end(), indexed.begin(),
                     [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); }))
        return true;
    }
    return false;
  }

  // The file's transaction takes the tables of the import in an exclusive
  // lock at once, without waiting: no other session reads half an import,
  // and one that connects meanwhile waits for the commit.
  void beginTrans() override {
    c_->requireOpen();
    if (inTransaction()) throw EngineError(kDatabaseFailed, "Es ist bereits eine Transaktion offen");
    std::vector<Command> commands = {Command{"BEGIN"}};
    if (const std::string lock = server::LockTablesStatement(schema()); !lock.empty()) commands.push_back(Command{lock});
    try {
      c_->roundTrip(commands);
    } catch (const Error&) {
      if (c_->inTransaction()) c_->roundTrip({Command{"ROLLBACK"}});
      throw;
    }
    transactionBegun_ = true;
  }

  void commitTrans() override {
    c_->requireOpen();
    const bool begun = std::exchange(transactionBegun_, false);
    if (!inTransaction()) {
      if (begun) {
        throw EngineError(kDatabaseAborted,
                          "Die Transaktion wurde vom Datenbankserver abgebrochen; ihre Änderungen sind verloren");
      }
      throw EngineError(kDatabaseFailed, "Es ist keine Transaktion offen");
    }
    c_->roundTrip({Command{"COMMIT"}});
  }

  void rollback() override {
    transactionBegun_ = false;
    if (!c_->isOpen() || !c_->inTransaction()) return;
    schemaChanged();  // the rollback may take tables and columns back
    c_->roundTrip({Command{"ROLLBACK"}});
  }

  bool inTransaction() const override { return c_->inTransaction() && !c_->transactionAborted(); }

  void close() override { c_->close(); }

 private:
  const Schema& schema() {
    if (catalogStale_) {
      const std::vector<Result> results = c_->roundTrip(postgres::CatalogQueries());
      catalog_ = postgres::ReadCatalog(results[0], results[1]);
      catalogStale_ = false;
    }
    return catalog_.schema;
  }
  void schemaChanged() {
    catalogStale_ = true;
    c_->forgetPrepared();
  }

  std::shared_ptr<Connection> c_;
  postgres::PostgresDialect dialect_;
  postgres::Catalog catalog_;
  bool catalogStale_ = false;
  bool transactionBegun_ = false;  // by beginTrans, until commit or rollback
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& hostPath, const std::string& conninfo) {
  try {
    auto connection = std::make_shared<Connection>(conninfo, postgres::SecretsOf(conninfo));
    auto database = std::make_unique<PostgresDatabase>(connection);
    database->open();
    return database;
  } catch (const Error& error) {
    throw error.withContext(hostPath);
  }
}

}  // namespace tu::db
