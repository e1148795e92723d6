#include "db/sqlite/trace.h"

namespace tu::db::sqlite {

namespace {

int TraceStatement(unsigned type, void* context, void* statement, void* text) {
  if (type != SQLITE_TRACE_STMT) return 0;
  const char* unexpanded = static_cast<const char*>(text);
  // Trigger programs are reported as "-- comment"; they are no statements
  // of ours.
  if (unexpanded && unexpanded[0] == '-' && unexpanded[1] == '-') return 0;
  auto* trace = static_cast<SqliteTrace*>(context);
  if (trace->shown && statement == trace->shaped) {
    trace->file->add(*trace->shown);
    return 0;
  }
  char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  trace->file->add(expanded ? expanded : unexpanded ? unexpanded : "");
  sqlite3_free(expanded);
  return 0;
}

}  // namespace

std::unique_ptr<SqliteTrace> StartTrace(sqlite3* db) {
  std::unique_ptr<Trace> file = Trace::Open();
  if (!file) return nullptr;
  auto trace = std::make_unique<SqliteTrace>(SqliteTrace{std::move(file)});
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, TraceStatement, trace.get());
  return trace;
}

}  // namespace tu::db::sqlite
