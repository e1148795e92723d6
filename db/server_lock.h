// How a practice database on a PostgreSQL server is held by one tarifupdate
// alone, for every engine that reaches such a server (libpq, ODBC): the
// statements, and what their results mean. An engine sends them with its
// own primitive and hands back what they gave.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/jet/schema.h"

namespace tu::db::server {

// The application name every session of tarifupdate gives the server when
// it connects, whatever the connection string says: the holder of the
// advisory lock knows other tarifupdates by it.
inline constexpr const char* kApplicationName = "tarifupdate";

// Runs one statement on the server and returns the first field of its first
// row as text (empty without rows); throws tu::Error as the engine maps the
// server's errors.
using RunSql = std::function<std::string(const std::string& sql)>;

// The exclusive open, two queries with one value each, in this order:
// 1. the advisory lock of tarifupdate on this database, taken for the
//    session without waiting ("t" or "f");
// 2. the number of other client sessions on this database, counting the
//    sessions of other tarifupdates only while this one lacks the lock.
// Whoever takes the lock first wins: two unattended runs started together
// never shut each other out, the loser backs off until the winner is done.
std::vector<std::string> ExclusiveOpenQueries();
// Throws tu::Error kDatabaseBusy unless the values of ExclusiveOpenQueries
// say that this session holds the database alone.
void CheckExclusiveOpen(const std::vector<std::string>& values);
// Both through `run`, for an engine that sends one statement at a time.
void OpenExclusive(const RunSql& run);

// The tables each file's transaction takes in an exclusive lock, without
// waiting: those of `schema` that the import reads or writes, and no other
// (a table the role may not write must not stop the import). Empty when
// the schema has none of them.
std::string LockTablesStatement(const Schema& schema);

}  // namespace tu::db::server
