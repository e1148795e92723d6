// replay: runs the statements of a recorded trace (TARIFUPDATE_SQL_TRACE) on
// a database with plain SQLite calls: the floor of what an import costs.
//
//   replay --db FILE --trace FILE [--mode single|each] [--limit N]
//          [--omit-containing TEXT]...
//
// A trace holds one statement per line as SQLite ran it, parameters filled
// in; "\\", "\n" and "\r" stand for a backslash, a line feed and a carriage
// return. The trace's own transaction statements (BEGIN, COMMIT, END,
// ROLLBACK without TO) are left out; savepoints stay, they belong to the
// statements.
//
//   single  every statement inside one transaction, committed at the end
//   each    every statement committed on its own (autocommit)
//
// --limit runs only the first N statements; --omit-containing leaves out the
// statements that contain TEXT (for instance the statements of an index the
// import adds for itself, to measure the statements without it).
//
// Rows of queries are stepped through and dropped. A failing statement is
// counted and skipped, as the import skips it; the replay goes on. Prints one
// line: "replay: mode=... statements=N failed=F seconds=S", where the time
// covers opening, every statement and closing, not reading the trace.

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "db/sqlite/functions.h"
#include "db/trace.h"

namespace {

struct Options {
  std::string db, trace;
  bool single = true;
  long limit = -1;
  std::vector<std::string> omit;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "replay: " << problem << "\n"
            << "usage: replay --db FILE --trace FILE [--mode single|each] [--limit N] [--omit-containing TEXT]...\n";
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--db") {
      o.db = value;
    } else if (arg == "--trace") {
      o.trace = value;
    } else if (arg == "--mode") {
      if (value != "single" && value != "each") Usage("--mode is single or each");
      o.single = value == "single";
    } else if (arg == "--limit") {
      char* end = nullptr;
      o.limit = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || o.limit < 0) Usage("--limit needs a number");
    } else if (arg == "--omit-containing") {
      if (value.empty()) Usage("--omit-containing needs a text");
      o.omit.push_back(value);
    } else {
      Usage("unknown option " + arg);
    }
  }
  if (o.db.empty() || o.trace.empty()) Usage("--db and --trace are required");
  return o;
}

bool StartsWithWord(std::string_view sql, std::string_view word) {
  if (sql.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(sql[i])) != word[i]) return false;
  }
  return sql.size() == word.size() || !std::isalnum(static_cast<unsigned char>(sql[word.size()]));
}

// BEGIN, COMMIT, END and ROLLBACK that ends a transaction (not ROLLBACK TO).
bool EndsOrBeginsTransaction(std::string_view sql) {
  const size_t first = sql.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  sql.remove_prefix(first);
  if (StartsWithWord(sql, "BEGIN") || StartsWithWord(sql, "COMMIT") || StartsWithWord(sql, "END")) return true;
  if (!StartsWithWord(sql, "ROLLBACK")) return false;
  std::string_view rest = sql.substr(8);
  const size_t next = rest.find_first_not_of(" \t\r\n");
  if (next == std::string_view::npos) return true;
  rest.remove_prefix(next);
  if (StartsWithWord(rest, "TRANSACTION")) {
    rest.remove_prefix(11);
    const size_t after = rest.find_first_not_of(" \t\r\n");
    if (after == std::string_view::npos) return true;
    rest.remove_prefix(after);
  }
  return !StartsWithWord(rest, "TO");
}

struct Statement {
  std::string sql;
  bool repeated = false;  // the text comes more than once: keep it prepared
};

std::vector<Statement> ReadTrace(const Options& o) {
  std::ifstream in(o.trace, std::ios::binary);
  if (!in) {
    std::cerr << "replay: cannot read " << o.trace << "\n";
    std::exit(1);
  }
  std::vector<Statement> statements;
  std::unordered_map<std::string, int> count;
  std::string line;
  while (std::getline(in, line)) {
    if (o.limit >= 0 && static_cast<long>(statements.size()) >= o.limit) break;
    std::string sql = tu::db::UnescapeTraceLine(line);
    if (EndsOrBeginsTransaction(sql)) continue;
    bool omitted = false;
    for (const std::string& text : o.omit) omitted = omitted || sql.find(text) != std::string::npos;
    if (omitted) continue;
    ++count[sql];
    statements.push_back(Statement{std::move(sql)});
  }
  for (Statement& s : statements) s.repeated = count[s.sql] > 1;
  return statements;
}

// Runs a statement to its end; false when it fails. Texts that come again
// (row edits, the Kassen lookup) are prepared once and kept in `cache`.
bool Run(sqlite3* db, const Statement& s, std::unordered_map<std::string, sqlite3_stmt*>& cache) {
  sqlite3_stmt* statement = nullptr;
  auto it = s.repeated ? cache.find(s.sql) : cache.end();
  if (it != cache.end()) {
    statement = it->second;
  } else {
    if (sqlite3_prepare_v2(db, s.sql.data(), static_cast<int>(s.sql.size()), &statement, nullptr) != SQLITE_OK) {
      return false;
    }
    if (!statement) return true;  // blanks only
    if (s.repeated) cache.emplace(s.sql, statement);
  }
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (s.repeated) {
    sqlite3_reset(statement);
  } else {
    sqlite3_finalize(statement);
  }
  return rc == SQLITE_DONE;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::vector<Statement> statements = ReadTrace(options);

  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(options.db.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::cerr << "replay: cannot open " << options.db << ": " << sqlite3_errmsg(db) << "\n";
    return 1;
  }
  try {
    tu::db::sqlite::RegisterJetFunctions(db);
  } catch (const tu::Error& error) {
    std::cerr << "replay: cannot register the SQL functions: " << error.description() << "\n";
    return 1;
  }

  std::unordered_map<std::string, sqlite3_stmt*> cache;
  long failed = 0;
  if (options.single && !Exec(db, "BEGIN")) {
    std::cerr << "replay: BEGIN failed: " << sqlite3_errmsg(db) << "\n";
    return 1;
  }
  for (const Statement& s : statements) {
    if (!Run(db, s, cache)) ++failed;
    if (options.single && sqlite3_get_autocommit(db)) {
      std::cerr << "replay: the transaction ended at: " << s.sql.substr(0, 200) << "\n";
      return 1;
    }
  }
  for (auto& entry : cache) sqlite3_finalize(entry.second);
  if (options.single && !Exec(db, "COMMIT")) {
    std::cerr << "replay: COMMIT failed: " << sqlite3_errmsg(db) << "\n";
    return 1;
  }
  sqlite3_close(db);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::cout << "replay: mode=" << (options.single ? "single" : "each") << " statements=" << statements.size()
            << " failed=" << failed << " seconds=" << seconds << "\n";
  return 0;
}
