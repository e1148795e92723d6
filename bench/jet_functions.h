// The SQL functions that the engine's translated statements call, for
// running recorded statements outside the engine. They follow the engine's
// registration (db/sqlite_database.cpp) and are built on the same helpers of
// the core: upper case, Jet's LIKE, DateSerial and money rounding.
#pragma once

struct sqlite3;

namespace bench {

// Registers jet_isnull, jet_ucase, jet_dateserial, jet_currency and like on
// `db`; false when SQLite refuses one (sqlite3_errmsg tells why).
bool RegisterJetFunctions(sqlite3* db);

}  // namespace bench
