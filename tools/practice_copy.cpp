#include "tools/practice_copy.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include "base/money.h"
#include "base/text.h"
#include "db/jet/schema.h"
#include "db/jet/tokenizer.h"

namespace tu::tools {

namespace {

using db::ColumnKind;

// ---- SQLite ---------------------------------------------------------------

class Sqlite {
 public:
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path + ": " + message);
    }
  }
  ~Sqlite() { sqlite3_close(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Calls `onRow(statement)` for each row of `sql`, `text` bound to ?1.
  template <typename OnRow>
  void each(const std::string& sql, const std::string& text, OnRow onRow) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_) + " in: " + sql);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owner(statement, &sqlite3_finalize);
    if (sqlite3_bind_parameter_count(statement) > 0)
      sqlite3_bind_text(statement, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) onRow(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_) + " in: " + sql);
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

struct SqliteColumn {
  std::string name, type;
  bool notNull;
  std::string defaultValue;  // as declared; empty for none
  int primaryKey;            // position in the primary key, 0 if not in it
};

std::vector<std::string> SqliteTables(const Sqlite& db) {
  std::vector<std::string> tables;
  db.each("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
          " ORDER BY rowid",
          "", [&](sqlite3_stmt* row) { tables.push_back(ColumnText(row, 0)); });
  return tables;
}

std::vector<SqliteColumn> SqliteColumns(const Sqlite& db, const std::string& table) {
  std::vector<SqliteColumn> columns;
  db.each("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1) ORDER BY cid", table,
          [&](sqlite3_stmt* row) {
            columns.push_back({ColumnText(row, 0), ColumnText(row, 1), sqlite3_column_int(row, 2) != 0,
                               ColumnText(row, 3), sqlite3_column_int(row, 4)});
          });
  return columns;
}

// ---- Values in the common form ---------------------------------------------

std::string RealText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Money as its exact decimal without trailing zeros (12.5, 7, -0.25). The
// comparison of the engines writes its own text, so that a fault of an
// engine's cannot stand on both sides of it.
std::string MoneyDecimal(Money money) {
  const bool negative = money.units < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(money.units) : static_cast<uint64_t>(money.units);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / Money::kScale);
  std::string fraction = std::to_string(magnitude % Money::kScale);
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? text : text + "." + fraction;
}

// A money value as SQLite holds it: a whole number as its digits (also one
// beyond what Money holds, so that such a value shows rather than fails),
// a real rounded to four decimals.
std::string SqliteMoney(sqlite3_stmt* row, int column) {
  if (sqlite3_column_type(row, column) == SQLITE_INTEGER) return std::to_string(sqlite3_column_int64(row, column));
  const double value = sqlite3_column_double(row, column);
  if (!(std::fabs(value) < 9.2e14)) return RealText(value);
  return MoneyDecimal(Money::FromDouble(value));
}

// "yyyy-mm-dd hh:mm:ss" for a value with a time of day (or for every value of
// a timestamp column), else the date as it is.
std::string DateText(std::string text, bool timestamp) {
  if (text.size() >= 11 && (text[10] == 'T' || text[10] == ' ')) {
    text[10] = ' ';
    if (text.size() == 16) text += ":00";  // hh:mm
    return text;
  }
  return timestamp && text.size() == 10 ? text + " 00:00:00" : text;
}

bool IsTimestamp(std::string_view declaredType) {
  const std::string type = db::AsciiUpper(declaredType);
  return type.rfind("DATETIME", 0) == 0 || type.rfind("TIMESTAMP", 0) == 0;
}

std::string SqliteValue(sqlite3_stmt* row, int column, ColumnKind kind, bool timestamp) {
  const int type = sqlite3_column_type(row, column);
  if (type == SQLITE_NULL) return "NULL";
  const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
  switch (kind) {
    case ColumnKind::money:
      if (number) return SqliteMoney(row, column);
      break;
    case ColumnKind::boolean:
      if (number) return sqlite3_column_double(row, column) != 0 ? "1" : "0";
      break;
    case ColumnKind::date:
      if (type == SQLITE_TEXT) return DateText(ColumnText(row, column), timestamp);
      break;
    case ColumnKind::real:
      if (number) return RealText(sqlite3_column_double(row, column));
      break;
    default:
      break;
  }
  if (type == SQLITE_FLOAT) return RealText(sqlite3_column_double(row, column));
  return ColumnText(row, column);
}

const char* KindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::money:
      return "money";
    case ColumnKind::date:
      return "date";
    case ColumnKind::boolean:
      return "boolean";
    case ColumnKind::integer:
      return "integer";
    case ColumnKind::real:
      return "real";
    case ColumnKind::text:
      return "text";
    case ColumnKind::other:
      break;
  }
  return "other";
}

// The lines of one table: its columns, then its rows sorted.
struct TableLines {
  std::string header;
  std::vector<std::string> rows;
};

std::vector<std::string> Joined(std::map<std::string, TableLines>& tables) {
  std::vector<std::string> lines;
  for (auto& [name, table] : tables) {
    lines.push_back(table.header);
    std::sort(table.rows.begin(), table.rows.end());
    for (std::string& row : table.rows) lines.push_back(std::move(row));
  }
  return lines;
}

// ---- The server -------------------------------------------------------------

class Server {
 public:
  explicit Server(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string message = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw std::runtime_error("cannot connect to the server: " + message);
    }
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    exec("SET DateStyle = 'ISO, YMD'; SET standard_conforming_strings = on; SET extra_float_digits = 3");
  }
  ~Server() { PQfinish(conn_); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  PGconn* get() const { return conn_; }

  void exec(const std::string& sql) const {
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn_, sql.c_str()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN)
      throw std::runtime_error("server: " + std::string(PQerrorMessage(conn_)) + " in: " + sql.substr(0, 300));
  }

  // Calls `onRow(result, row)` for each row of `sql`, one row at a time.
  template <typename OnRow>
  void each(const std::string& sql, OnRow onRow) const {
    if (!PQsendQuery(conn_, sql.c_str()) || !PQsetSingleRowMode(conn_))
      throw std::runtime_error("server: " + std::string(PQerrorMessage(conn_)));
    std::string failure;
    while (PGresult* result = PQgetResult(conn_)) {
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_SINGLE_TUPLE) onRow(result, 0);
      if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        failure = PQresultErrorMessage(result);
      PQclear(result);
    }
    if (!failure.empty()) throw std::runtime_error("server: " + failure + " in: " + sql.substr(0, 300));
  }

 private:
  PGconn* conn_;
};

// Type OIDs of the server's built-in types (pg_type.dat).
constexpr Oid kBoolean = 16, kReal = 700, kDouble = 701, kNumeric = 1700;

std::string ServerValue(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return "NULL";
  std::string text = PQgetvalue(result, row, column);
  switch (PQftype(result, column)) {
    case kBoolean:
      return text == "t" ? "1" : "0";
    case kNumeric:
      if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
      }
      return text;
    case kReal:
    case kDouble:
      return RealText(std::strtod(text.c_str(), nullptr));
    default:
      return text;
  }
}

std::string Row(const PGresult* result, int row) {
  std::string line;
  for (int column = 0; column < PQnfields(result); ++column) {
    if (column) line += "|";
    line += ServerValue(result, row, column);
  }
  return line;
}

// ---- The copy ---------------------------------------------------------------

// One value in COPY's text form.
void AppendCopyValue(std::string& out, sqlite3_stmt* row, int column, ColumnKind kind) {
  const int type = sqlite3_column_type(row, column);
  if (type == SQLITE_NULL) {
    out += "\\N";
    return;
  }
  if (kind == ColumnKind::boolean && (type == SQLITE_INTEGER || type == SQLITE_FLOAT)) {
    out += sqlite3_column_double(row, column) != 0 ? "t" : "f";
    return;
  }
  if (kind == ColumnKind::money && type == SQLITE_FLOAT) {
    out += SqliteMoney(row, column);
    return;
  }
  if (type == SQLITE_FLOAT) {
    out += RealText(sqlite3_column_double(row, column));
    return;
  }
  for (const char c : ColumnText(row, column)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

std::string ColumnDefinition(const SqliteColumn& column, const std::string& name, bool identity) {
  const ColumnKind kind = db::KindOfDeclaredType(column.type);
  std::string definition = db::QuoteName(name) + " " + ServerTypeOf(column.type);
  if (identity) return definition + " GENERATED BY DEFAULT AS IDENTITY";
  if (column.notNull) definition += " NOT NULL";
  if (!column.defaultValue.empty()) {
    std::string value = column.defaultValue;
    if (kind == ColumnKind::boolean && (value == "0" || value == "1")) value = value == "1" ? "true" : "false";
    definition += " DEFAULT " + value;
  }
  return definition;
}

void CopyTable(const Sqlite& source, const Server& target, const std::string& table, Names names) {
  const auto nameOf = [names](const std::string& name) { return names == Names::folded ? AsciiLower(name) : name; };
  const std::vector<SqliteColumn> columns = SqliteColumns(source, table);
  std::vector<const SqliteColumn*> key;
  for (const SqliteColumn& column : columns) {
    if (column.primaryKey > 0) key.push_back(&column);
  }
  std::sort(key.begin(), key.end(), [](auto* a, auto* b) { return a->primaryKey < b->primaryKey; });
  // SQLite's INTEGER PRIMARY KEY numbers new rows by itself.
  const bool identity = key.size() == 1 && db::AsciiUpper(key[0]->type) == "INTEGER";

  std::string create = "CREATE TABLE " + db::QuoteName(nameOf(table)) + " (", list;
  std::vector<ColumnKind> kinds;
  for (const SqliteColumn& column : columns) {
    if (!list.empty()) list += ", ";
    list += db::QuoteName(nameOf(column.name));
    create += (kinds.empty() ? "" : ", ") + ColumnDefinition(column, nameOf(column.name), identity && &column == key[0]);
    kinds.push_back(db::KindOfDeclaredType(column.type));
    if (kinds.back() == ColumnKind::date && !IsTimestamp(column.type)) {
      std::string withTime;
      source.each("SELECT " + db::QuoteName(column.name) + " FROM " + db::QuoteName(table) + " WHERE length(" +
                      db::QuoteName(column.name) + ") > 10 LIMIT 1",
                  "", [&](sqlite3_stmt* row) { withTime = ColumnText(row, 0); });
      if (!withTime.empty())
        throw std::runtime_error("a date column cannot keep the time of day: " + table + "." + column.name + " = " +
                                 withTime);
    }
  }
  if (!key.empty()) {
    create += ", PRIMARY KEY (";
    for (size_t k = 0; k < key.size(); ++k) create += (k ? ", " : "") + db::QuoteName(nameOf(key[k]->name));
    create += ")";
  }
  target.exec(create + ")");

  target.exec("COPY " + db::QuoteName(nameOf(table)) + " (" + list + ") FROM STDIN");
  std::string buffer;
  const auto flush = [&] {
    if (PQputCopyData(target.get(), buffer.data(), static_cast<int>(buffer.size())) != 1)
      throw std::runtime_error("COPY failed: " + std::string(PQerrorMessage(target.get())));
    buffer.clear();
  };
  source.each("SELECT * FROM " + db::QuoteName(table) + " ORDER BY rowid", "", [&](sqlite3_stmt* row) {
    for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
      if (c) buffer += '\t';
      AppendCopyValue(buffer, row, c, kinds[static_cast<size_t>(c)]);
    }
    buffer += '\n';
    if (buffer.size() > (1 << 20)) flush();
  });
  flush();
  if (PQputCopyEnd(target.get(), nullptr) != 1)
    throw std::runtime_error("COPY failed: " + std::string(PQerrorMessage(target.get())));
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQgetResult(target.get()), &PQclear);
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    throw std::runtime_error("COPY " + table + ": " + std::string(PQerrorMessage(target.get())));
  while (PGresult* more = PQgetResult(target.get())) PQclear(more);

  if (identity) {
    const std::string t = db::QuoteString(db::QuoteName(nameOf(table))), c = db::QuoteString(nameOf(key[0]->name));
    target.exec("SELECT setval(pg_get_serial_sequence(" + t + ", " + c + "), max(" + db::QuoteName(nameOf(key[0]->name)) +
                ")) FROM " + db::QuoteName(nameOf(table)) + " HAVING count(*) > 0");
  }

  // The indexes made by CREATE INDEX, on plain columns and whole.
  std::vector<std::pair<std::string, bool>> indexes;
  source.each("SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE origin = 'c' AND partial = 0", table,
              [&](sqlite3_stmt* row) { indexes.emplace_back(ColumnText(row, 0), sqlite3_column_int(row, 1) != 0); });
  for (const auto& [index, unique] : indexes) {
    std::string indexed;
    bool onExpression = false;
    source.each("SELECT name FROM pragma_index_info(?1) ORDER BY seqno", index, [&](sqlite3_stmt* row) {
      if (sqlite3_column_type(row, 0) == SQLITE_NULL) onExpression = true;
      else indexed += (indexed.empty() ? "" : ", ") + db::QuoteName(nameOf(ColumnText(row, 0)));
    });
    if (onExpression) continue;
    target.exec(std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + db::QuoteName(nameOf(index)) +
                " ON " + db::QuoteName(nameOf(table)) + " (" + indexed + ")");
  }
}

// The relations the table declares (REFERENCES), once every table is there.
void CopyRelations(const Sqlite& source, const Server& target, const std::string& table, Names names) {
  const auto nameOf = [names](const std::string& name) { return names == Names::folded ? AsciiLower(name) : name; };
  struct Relation {
    std::string parent, from, to, actions;
  };
  std::map<int, Relation> relations;
  source.each("SELECT id, \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?1)"
              " ORDER BY id, seq",
              table, [&](sqlite3_stmt* row) {
                Relation& relation = relations[sqlite3_column_int(row, 0)];
                relation.parent = ColumnText(row, 1);
                // The referential actions as declared (CASCADE, SET NULL, SET
                // DEFAULT, RESTRICT), which the server spells alike.
                relation.actions.clear();
                for (const auto& [column, clause] : {std::pair{4, " ON UPDATE "}, std::pair{5, " ON DELETE "}}) {
                  const std::string action = db::AsciiUpper(ColumnText(row, column));
                  if (!action.empty() && action != "NO ACTION") relation.actions += clause + action;
                }
                relation.from += (relation.from.empty() ? "" : ", ") + db::QuoteName(nameOf(ColumnText(row, 2)));
                if (sqlite3_column_type(row, 3) != SQLITE_NULL)
                  relation.to += (relation.to.empty() ? "" : ", ") + db::QuoteName(nameOf(ColumnText(row, 3)));
              });
  for (const auto& [id, relation] : relations) {
    target.exec("ALTER TABLE " + db::QuoteName(nameOf(table)) + " ADD FOREIGN KEY (" + relation.from +
                ") REFERENCES " + db::QuoteName(nameOf(relation.parent)) +
                (relation.to.empty() ? "" : " (" + relation.to + ")") + relation.actions);
  }
}

}  // namespace

std::string ServerTypeOf(std::string_view declaredType) {
  const std::string type = db::AsciiUpper(declaredType);
  switch (db::KindOfDeclaredType(declaredType)) {
    case ColumnKind::money:
      return "numeric(19,4)";
    case ColumnKind::date:
      return IsTimestamp(type) ? "timestamp" : "date";
    case ColumnKind::boolean:
      return "boolean";
    case ColumnKind::integer:
      if (type.rfind("SMALLINT", 0) == 0 || type.rfind("TINYINT", 0) == 0 || type == "BYTE") return "smallint";
      if (type.rfind("BIGINT", 0) == 0) return "bigint";
      return "integer";
    case ColumnKind::real:
      return "double precision";
    case ColumnKind::text:
      // Without the declared length: SQLite does not hold text to it, and the
      // copy must take every value.
      return type.find("CHAR") != std::string::npos ? "varchar" : "text";
    case ColumnKind::other:
      break;
  }
  return "text";
}

void CopyToServer(const std::string& sqlitePath, const std::string& conninfo, Names names) {
  const Sqlite source(sqlitePath);
  const Server target(conninfo);
  target.exec("BEGIN");
  const std::vector<std::string> tables = SqliteTables(source);
  for (const std::string& table : tables) CopyTable(source, target, table, names);
  for (const std::string& table : tables) CopyRelations(source, target, table, names);
  target.exec("COMMIT");
  // Statistics for the planner, and nothing left for autovacuum to do
  // while the import runs.
  target.exec("VACUUM ANALYZE");
}

std::vector<std::string> SqliteRows(const std::string& sqlitePath) {
  const Sqlite db(sqlitePath);
  std::map<std::string, TableLines> tables;
  for (const std::string& table : SqliteTables(db)) {
    const std::vector<SqliteColumn> columns = SqliteColumns(db, table);
    const std::string upper = UpperCase(table);
    TableLines& lines = tables[upper];
    lines.header = upper + " (";
    std::vector<ColumnKind> kinds;
    std::vector<bool> timestamps;
    for (const SqliteColumn& column : columns) {
      kinds.push_back(db::KindOfDeclaredType(column.type));
      timestamps.push_back(IsTimestamp(column.type));
      lines.header += (kinds.size() > 1 ? ", " : "") + UpperCase(column.name) + " " + KindName(kinds.back());
    }
    lines.header += ")";
    db.each("SELECT * FROM " + db::QuoteName(table), "", [&](sqlite3_stmt* row) {
      std::string line = upper + ": ";
      for (size_t c = 0; c < kinds.size(); ++c) {
        if (c) line += "|";
        line += SqliteValue(row, static_cast<int>(c), kinds[c], timestamps[c]);
      }
      lines.rows.push_back(std::move(line));
    });
  }
  return Joined(tables);
}

std::vector<std::string> ServerRows(const std::string& conninfo) {
  const Server server(conninfo);
  std::map<std::string, TableLines> tables;
  std::vector<std::string> order;
  // The tables of the current schema with their columns in order, read from
  // the catalog by a query of its own, apart from the engine's.
  server.each("SELECT c.relname, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod)"
              " FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
              " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
              " WHERE n.nspname = pg_catalog.current_schema() AND c.relkind IN ('r', 'p')"
              " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum",
      [&](const PGresult* result, int row) {
        const std::string table = PQgetvalue(result, row, 0), upper = UpperCase(table);
        TableLines& lines = tables[upper];
        if (lines.header.empty()) {
          lines.header = upper + " (";
          order.push_back(table);
        } else {
          lines.header += ", ";
        }
        lines.header += UpperCase(PQgetvalue(result, row, 1)) + " " +
                        KindName(db::KindOfDeclaredType(PQgetvalue(result, row, 2)));
      });
  for (const std::string& table : order) {
    const std::string upper = UpperCase(table);
    TableLines& lines = tables[upper];
    lines.header += ")";
    server.each("SELECT * FROM " + db::QuoteName(table),
                [&](const PGresult* result, int row) { lines.rows.push_back(upper + ": " + Row(result, row)); });
  }
  return Joined(tables);
}

std::vector<std::string> ServerQuery(const std::string& conninfo, const std::string& sql) {
  const Server server(conninfo);
  std::vector<std::string> rows;
  server.each(sql, [&](const PGresult* result, int row) { rows.push_back(Row(result, row)); });
  return rows;
}

void ServerExec(const std::string& conninfo, const std::string& sql) { Server(conninfo).exec(sql); }

}  // namespace tu::tools
