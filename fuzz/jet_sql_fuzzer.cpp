// The Jet SQL translation on any statement text, against the tables of a
// practice database: a statement error or SQLite text, never a crash. The
// first byte chooses what is translated: a statement, the text of a result
// set, or a LIKE pattern and a text (split at the first line feed).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <fstream>
#include <sstream>
#include <string_view>

#include "base/errors.h"
#include "db/jet/like.h"
#include "db/jet/translator.h"
#include "db/sqlite/connection.h"
#include "db/sqlite/dialect.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The tables of schema/practice.sql, as the SQLite engine reads them from
// its catalog.
const tu::db::Schema& PracticeSchema() {
  static const tu::db::Schema schema = [] {
    std::ifstream file(TARIFUPDATE_SCHEMA);
    std::stringstream sql;
    sql << file.rdbuf();
    tu::db::sqlite::Connection c;
    Check(sqlite3_open(":memory:", &c.db) == SQLITE_OK);
    Check(sqlite3_exec(c.db, sql.str().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
    c.loadSchema();
    return c.schema;
  }();
  return schema;
}

const tu::db::sqlite::SqliteDialect kSqlite;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        for (const tu::db::Token& token : tu::db::TokenizeJet(text)) {
          Check(token.begin <= token.end && token.end <= text.size());
        }
        const tu::db::JetStatement statement = tu::db::TranslateJet(text, PracticeSchema(), kSqlite);
        Check(!statement.statements.empty());
        break;
      }
      case 1: {
        const tu::db::JetQuery query = tu::db::TranslateJetQuery(text, PracticeSchema(), kSqlite);
        // The rowid column stands apart from the SELECT keyword.
        const size_t rowid = query.sql.find("rowid, *");
        Check(query.table != nullptr && rowid != std::string::npos && rowid > 0 &&
              std::isspace(static_cast<unsigned char>(query.sql[rowid - 1])));
        break;
      }
      default: {
        const size_t split = text.find('\n');
        const std::string_view pattern = text.substr(0, split);
        const std::string_view subject = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
        const bool matches = tu::db::JetLike(pattern, subject);
        if (pattern == "*") Check(matches);
        break;
      }
    }
  } catch (const tu::Error& error) {
    Check(error.number() == tu::kDatabaseFailed);
  }
  return 0;
}
