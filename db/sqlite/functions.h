// The SQL functions and the collation that translated statements use on
// SQLite.
#pragma once

#include <sqlite3.h>

namespace tu::db::sqlite {

inline constexpr const char* kFunctionIsNull = "jet_isnull";          // (x) -> 1 or 0
inline constexpr const char* kFunctionDateSerial = "jet_dateserial";  // (y, m, d) -> 'yyyy-mm-dd'
inline constexpr const char* kFunctionUpperCase = "jet_ucase";        // (text) -> upper case
inline constexpr const char* kFunctionCurrency = "jet_currency";      // (x) -> rounded to 4 decimals
inline constexpr const char* kCollationNoCase = "jet_nocase";         // text without regard to case

// Registers on `db` the functions above, Jet's LIKE in place of SQLite's
// and the collation, so that translated statements run, also when recorded
// statements are replayed on a plain connection. Throws tu::Error when SQLite
// refuses one.
void RegisterJetFunctions(sqlite3* db);

}  // namespace tu::db::sqlite
