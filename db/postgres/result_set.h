// Updatable result sets on PostgreSQL: the rows of one table read at once,
// each with its physical address (ctid) and version (xmin), so that an edit
// stores exactly the row that was read, also in a table without a primary
// key.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/jet/translator.h"
#include "db/postgres/connection.h"

namespace tu::db::postgres {

// The command that reads the rows of the translated result-set `query`.
Command QueryCommand(const JetQuery& query, const std::vector<Value>& params);
// The result set over the rows that QueryCommand read.
std::unique_ptr<ResultSet> ResultSetOf(const std::shared_ptr<Connection>& connection, const JetQuery& query,
                                       const Result& result);

// Runs the translated result-set `query` with `params` and returns its rows;
// `jet` is the statement as the caller wrote it, for errors.
std::unique_ptr<ResultSet> OpenPostgresResultSet(const std::shared_ptr<Connection>& connection,
                                                 const JetQuery& query, const std::vector<Value>& params,
                                                 const std::string& jet);

}  // namespace tu::db::postgres
