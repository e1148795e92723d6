#include "db/odbc/server_batch.h"

#include <algorithm>
#include <set>
#include <utility>

#include "db/engine_errors.h"
#include "db/odbc/values.h"
#include "db/server/many.h"
#include "db/server/session.h"
#include "db/storage.h"

namespace tu::db::odbc {

namespace {

constexpr const char* kSavepoint = "tarifupdate_batch";

// `sql` with its "?" placeholders numbered $1, $2, ..., as PREPARE takes
// them.
std::string Numbered(const std::string& sql) {
  return EachPlaceholder(sql, [](size_t n) { return "$" + std::to_string(n + 1); });
}

}  // namespace

std::string ServerLiteral(const std::optional<std::string>& text) {
  if (!text) return "NULL";
  const bool plain =
      std::all_of(text->begin(), text->end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\'' && c != '\\'; });
  if (plain) return "'" + *text + "'";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(text->size() * 2);
  for (const char c : *text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return "convert_from(decode('" + hex + "', 'hex'), 'UTF8')";
}

std::string RecordsQuery(const std::string& sql) {
  // ROW(r.*) and not r itself: a column of the query could bear that name.
  return std::string("SELECT ROW(") + server::kRows + ".*)::text FROM (" + sql + ") AS " + server::kRows;
}

bool PlainColumns(const std::vector<Rows::Column>& columns) {
  static const std::set<std::string, std::less<>> kPlain = {"int2", "int4", "int8", "numeric", "varchar",
                                                            "text", "char", "date", "xid",     "unknown"};
  return !columns.empty() && std::all_of(columns.begin(), columns.end(),
                                         [](const Rows::Column& column) { return kPlain.count(column.typeName) > 0; });
}

std::optional<std::vector<std::optional<std::string>>> RecordFields(std::string_view record) {
  if (record.size() < 2 || record.front() != '(' || record.back() != ')') return std::nullopt;
  const std::string_view inside = record.substr(1, record.size() - 2);
  std::vector<std::optional<std::string>> fields;
  size_t i = 0;
  for (;;) {
    if (i == inside.size() || inside[i] == ',') {
      fields.emplace_back();  // nothing between the commas: NULL
    } else if (inside[i] == '"') {
      std::string& text = fields.emplace_back(std::in_place).value();
      for (++i;; ++i) {
        if (i >= inside.size()) return std::nullopt;
        if (inside[i] == '\\') {
          if (++i >= inside.size()) return std::nullopt;
        } else if (inside[i] == '"') {
          if (i + 1 >= inside.size() || inside[i + 1] != '"') break;
          ++i;
        }
        text += inside[i];
      }
      ++i;  // past the closing quote
    } else {
      const size_t end = std::min(inside.find(',', i), inside.size());
      fields.emplace_back(std::in_place, inside.substr(i, end - i));
      i = end;
    }
    if (i == inside.size()) return fields;
    if (inside[i] != ',') return std::nullopt;
    ++i;
  }
}

namespace {

// The type of each parameter of a statement whose parameters are numbers,
// as its shape casts it.
std::vector<std::string> ArrayTypes(const Statement& statement) {
  std::vector<std::string> types;
  for (const Parameter& param : statement.params) types.push_back(CastTypeOf(param.sqlType).value_or("numeric"));
  return types;
}

}  // namespace

std::string ManyRecordsQuery(const Statement& query) {
  return std::string("SELECT ") + server::kEachRow + ".n, ROW(" + server::kRows + ".*)::text FROM " +
         server::UnnestedParameters(ArrayTypes(query)) + " CROSS JOIN LATERAL (" +
         server::EachOfMany(query.sql, server::Placeholders::question) + ") AS " + server::kRows;
}

std::optional<std::string> ManyInsert(const Statement& statement) {
  if (statement.reads) return std::nullopt;
  return server::ManyInsert(statement.sql, ArrayTypes(statement), server::Placeholders::question);
}

namespace {

// The columns of a result whose rows come as records, and as records each
// with the number of its query among those that went together.
const std::vector<Rows::Column>& RecordColumns() {
  static const std::vector<Rows::Column> columns = {{"row", SQL_WLONGVARCHAR, "text"}};
  return columns;
}
const std::vector<Rows::Column>& NumberedRecordColumns() {
  static const std::vector<Rows::Column> columns = {{"n", SQL_BIGINT, "int8"}, {"row", SQL_WLONGVARCHAR, "text"}};
  return columns;
}

// A query whose rows can come as records: its columns are known from an
// earlier run, and the driver passes each on as the server writes it.
bool ReadsRecords(const Statement& statement, const std::optional<std::vector<Rows::Column>>& columns) {
  return statement.reads && columns && PlainColumns(*columns);
}

// A statement that can go with others of its shape as one (ManyRecordsQuery,
// ManyInsert): each of its parameters is a number, of a type the shape
// names.
bool ManyTogether(const Statement& statement) {
  return std::all_of(statement.params.begin(), statement.params.end(),
                     [](const Parameter& param) { return CastTypeOf(param.sqlType).has_value(); });
}

[[noreturn]] void RecordMismatch(const Statement& query) {
  throw EngineError(kDatabaseFailed, "Der Server hat eine Zeile geliefert, die nicht zu den Spalten der Abfrage passt")
      .withContext(WithParameters(query));
}

std::vector<std::optional<std::string>> FieldsOf(const std::optional<std::string>& record,
                                                 const std::vector<Rows::Column>& columns, const Statement& query) {
  std::optional<std::vector<std::optional<std::string>>> fields;
  if (record) fields = RecordFields(*record);
  if (!fields || fields->size() != columns.size()) RecordMismatch(query);
  return std::move(*fields);
}

// The result of a query whose rows came as records, as the query gives it.
Rows Unrecorded(Rows records, const std::vector<Rows::Column>& columns, const Statement& query) {
  Rows rows;
  rows.columns = columns;
  rows.rows.reserve(records.rows.size());
  for (const std::vector<std::optional<std::string>>& record : records.rows) {
    if (record.size() != 1) RecordMismatch(query);
    rows.rows.push_back(FieldsOf(record.front(), columns, query));
  }
  return rows;
}

// The results of `count` queries that went as one, from its rows: each
// row's number says whose it is, and a query's rows keep their order.
std::vector<Rows> UnrecordedEach(Rows records, const std::vector<Rows::Column>& columns, size_t count,
                                 const Statement& query) {
  std::vector<Rows> each(count);
  for (Rows& rows : each) rows.columns = columns;
  for (const std::vector<std::optional<std::string>>& record : records.rows) {
    int64_t n = 0;
    if (record.size() != 2 || !record.front() || !ParseInteger(record.front()->c_str(), n) || n < 1 ||
        static_cast<size_t>(n) > count)
      RecordMismatch(query);
    each[static_cast<size_t>(n) - 1].rows.push_back(FieldsOf(record.back(), columns, query));
  }
  return each;
}

}  // namespace

std::vector<Rows> ServerBatch::send(Connection& connection, const std::vector<Statement>& statements,
                                    server::Outcome& outcome) {
  // After a failure under the session's savepoint the transaction takes
  // nothing but the rollback to it: that goes first, by itself.
  const std::vector<std::string> undo = server::UndoSavepoint();
  size_t lead = 0;
  while (lead < statements.size() && lead < undo.size() && statements[lead].params.empty() &&
         statements[lead].sql == undo[lead])
    ++lead;
  if (lead == 0) return together(connection, statements, outcome);
  std::vector<Rows> rows = connection.runEach({statements.begin(), statements.begin() + lead}, outcome);
  if (outcome.failure || lead == statements.size()) return rows;
  const std::vector<Statement> rest(statements.begin() + lead, statements.end());
  std::vector<Rows> more = rest.size() > 1 ? together(connection, rest, outcome) : connection.runEach(rest, outcome);
  if (outcome.failure) outcome.failedAt += lead;
  rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return rows;
}

std::vector<Rows> ServerBatch::together(Connection& connection, const std::vector<Statement>& statements,
                                        server::Outcome& outcome) {
  Statement batch{std::string("SAVEPOINT ") + kSavepoint};
  batch.described.push_back(nullptr);
  size_t results = 1;
  // The statements prepared in this text, kept once the server accepted it:
  // new ones by their text, the records and the many of known ones by the
  // place of their name.
  std::vector<std::pair<const Statement*, std::string>> preparing;
  std::vector<std::pair<std::optional<std::string>*, std::string>> preparingFor;
  const auto prepare = [&](const std::string& name, const std::string& sql) {
    batch.sql += "; PREPARE " + name + " AS " + sql;
    batch.described.push_back(nullptr);
    ++results;
  };
  const auto nameOf = [&](std::optional<std::string>& slot, const std::function<std::string()>& sql) {
    if (slot) return *slot;
    const auto given =
        std::find_if(preparingFor.begin(), preparingFor.end(), [&](const auto& p) { return p.first == &slot; });
    if (given != preparingFor.end()) return given->second;
    std::string name = "tarifupdate_" + std::to_string(++named_);
    prepare(name, sql());
    preparingFor.emplace_back(&slot, name);
    return name;
  };

  // What each part of the text is: one statement (as written, or a query
  // whose rows come as records), or the queries or the inserts of one shape
  // that go as one; where its result stands among the text's results.
  enum class Form { asWritten, records, manyReads, manyInserts };
  struct Part {
    Form form;
    size_t count;
    size_t result;
    Prepared* prepared;
  };
  std::vector<Part> parts;
  for (size_t s = 0; s < statements.size();) {
    const Statement& statement = statements[s];
    Part part{Form::asWritten, 1, 0, nullptr};
    if (statement.params.empty()) {
      batch.sql += "; " + statement.sql;
    } else {
      std::string name;
      if (auto known = prepared_.find(statement.sql); known != prepared_.end()) {
        part.prepared = &known->second;
        name = part.prepared->name;
        const bool records = ReadsRecords(statement, part.prepared->columns);
        if ((records || part.prepared->manyInsert) && ManyTogether(statement)) {
          while (s + part.count < statements.size() && statements[s + part.count].sql == statement.sql &&
                 ManyTogether(statements[s + part.count]))
            ++part.count;
        }
        if (part.count > 1) {
          part.form = records ? Form::manyReads : Form::manyInserts;
          name = nameOf(part.prepared->many,
                        [&] { return records ? ManyRecordsQuery(statement) : *part.prepared->manyInsert; });
        } else if (records) {
          part.form = Form::records;
          name = nameOf(part.prepared->records, [&] { return RecordsQuery(Numbered(statement.sql)); });
        }
      } else if (auto given = std::find_if(preparing.begin(), preparing.end(),
                                           [&](const auto& p) { return p.first->sql == statement.sql; });
                 given != preparing.end()) {
        name = given->second;
      } else {
        name = "tarifupdate_" + std::to_string(++named_);
        preparing.emplace_back(&statement, name);
        prepare(name, Numbered(statement.sql));
      }
      batch.sql += "; EXECUTE " + name + " (";
      if (part.form == Form::manyReads || part.form == Form::manyInserts) {
        for (size_t i = 0; i < statement.params.size(); ++i) {
          std::vector<const std::optional<std::string>*> column;
          for (size_t q = s; q < s + part.count; ++q) column.push_back(&statements[q].params[i].text);
          batch.sql += (i ? ", " : "") + ServerLiteral(server::ArrayText(column));
        }
        if (part.form == Form::manyInserts) batch.sql += ", " + std::to_string(part.count);
      } else {
        for (size_t i = 0; i < statement.params.size(); ++i)
          batch.sql += (i ? ", " : "") + ServerLiteral(statement.params[i].text);
      }
      batch.sql += ")";
    }
    if (connection.tracing()) {
      for (size_t q = s; q < s + part.count; ++q) {
        batch.written += (batch.written.empty() ? "" : "; ") +
                         (statements[q].written.empty() ? WithParameters(statements[q]) : statements[q].written);
      }
    }
    batch.described.push_back(part.form == Form::records                ? &RecordColumns()
                              : part.form == Form::manyReads            ? &NumberedRecordColumns()
                              : part.prepared && part.prepared->columns ? &*part.prepared->columns
                                                                        : nullptr);
    part.result = results++;
    parts.push_back(part);
    s += part.count;
  }
  batch.sql += std::string("; RELEASE SAVEPOINT ") + kSavepoint;
  ++results;

  std::vector<Rows> rows;
  try {
    rows = connection.run(batch);
  } catch (const Error& error) {
    if (!connection.isOpen()) throw;
    // Taken back whole; a PREPARE that the server carried out before the
    // failure stays, under a name that is not given again.
    try {
      connection.run(
          Statement{std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint + "; RELEASE SAVEPOINT " + kSavepoint});
    } catch (const Error&) {
      // The transaction stays aborted; the caller sees the first error.
      throw error;
    }
    return connection.runEach(statements, outcome);
  }
  if (rows.size() != results)
    throw EngineError(kDatabaseFailed, "Der Treiber hat nicht für jede Anweisung ein Ergebnis geliefert")
        .withContext(WithParameters(statements.front()));
  for (auto& [statement, name] : preparing) {
    Prepared prepared{std::move(name)};
    if (ManyTogether(*statement)) prepared.manyInsert = ManyInsert(*statement);
    prepared_.emplace(statement->sql, std::move(prepared));
  }
  for (auto& [slot, name] : preparingFor) *slot = std::move(name);
  std::vector<Rows> own;
  own.reserve(statements.size());
  size_t s = 0;
  for (const Part& part : parts) {
    Rows& result = rows[part.result];
    switch (part.form) {
      case Form::asWritten:
        if (part.prepared && !part.prepared->columns) part.prepared->columns = result.columns;
        own.push_back(std::move(result));
        break;
      case Form::records:
        own.push_back(Unrecorded(std::move(result), *part.prepared->columns, statements[s]));
        break;
      case Form::manyReads: {
        std::vector<Rows> each = UnrecordedEach(std::move(result), *part.prepared->columns, part.count, statements[s]);
        own.insert(own.end(), std::make_move_iterator(each.begin()), std::make_move_iterator(each.end()));
        break;
      }
      case Form::manyInserts:
        // Each statement inserted its row: the text checked the count.
        for (size_t q = 0; q < part.count; ++q) own.push_back(Rows{{}, {}, 1});
        break;
    }
    s += part.count;
  }
  return own;
}

}  // namespace tu::db::odbc
