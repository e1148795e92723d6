// Updatable result sets on SQLite: the rows of one table read at once, each
// with its rowid, so that an edit stores exactly the row that was read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/jet/translator.h"
#include "db/sqlite/connection.h"

namespace tu::db::sqlite {

// Runs the translated result-set `query` with `params` bound and returns its
// rows; `jet` is the statement as the caller wrote it, for errors.
std::unique_ptr<ResultSet> OpenSqliteResultSet(const std::shared_ptr<Connection>& connection, const JetQuery& query,
                                               const std::vector<Value>& params, const std::string& jet);

}  // namespace tu::db::sqlite
