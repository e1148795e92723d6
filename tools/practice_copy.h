// Practice databases on a server for the tests, the demo and the benchmark:
// a SQLite practice database copied into a server database with the server
// types of the storage rules, and the rows of either in one form, so that
// the import's results on the two engines can be compared row for row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tu::tools {

// The server type for a declared type of a SQLite practice database:
// CURRENCY numeric(19,4), DATE date, DATETIME timestamp, BOOLEAN/YESNO
// boolean, SMALLINT smallint, INTEGER integer, VARCHAR(n) varchar (without
// the length, which SQLite does not enforce), TEXT text, REAL double
// precision.
std::string ServerTypeOf(std::string_view declaredType);

// How the copy names tables, columns and indexes: as the SQLite database
// spells them (quoted), or as the server keeps names written without
// quotes (ASCII letters in lower case), as schema/practice.pg.sql does.
enum class Names { asWritten, folded };

// Copies every table of the SQLite database at `sqlitePath` into the empty
// server database that `conninfo` names: columns with server types, NOT
// NULL, defaults and primary keys (an INTEGER PRIMARY KEY becomes an
// identity column), the rows, the indexes on plain columns and the
// relations (REFERENCES) between the tables; then VACUUM
// ANALYZE. Throws std::runtime_error on any failure, among them a time of
// day in a DATE column (a date column cannot keep it).
void CopyToServer(const std::string& sqlitePath, const std::string& conninfo, Names names);

// Every table of a practice database in one form for both engines, tables
// in the order of their names without regard to case: a line
// "TABLE (COLUMN kind, ...)" with the names in upper case and each column's
// kind of the storage rules, then one line "TABLE: value|value|..." per row,
// the rows sorted. Values: NULL; money as its exact decimal without
// trailing zeros (12.5, 7); yes/no as 1 and 0; dates yyyy-mm-dd, times of
// day as yyyy-mm-dd hh:mm:ss; numbers and text as they are.
std::vector<std::string> SqliteRows(const std::string& sqlitePath);
std::vector<std::string> ServerRows(const std::string& conninfo);

// The rows of one query on the server, values as ServerRows writes them,
// columns separated by "|".
std::vector<std::string> ServerQuery(const std::string& conninfo, const std::string& sql);
// Runs `sql` (one or more statements) on the server.
void ServerExec(const std::string& conninfo, const std::string& sql);

}  // namespace tu::tools
