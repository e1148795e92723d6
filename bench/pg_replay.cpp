// pg_replay: sends the round trips of a recorded trace (TARIFUPDATE_SQL_TRACE
// of a run on a server) to a server database with plain libpq: the floor of
// what an import on the server costs.
//
//   pg_replay --server CONNINFO --trace FILE
//
// The PostgreSQL engine's trace holds one line per round trip, its
// statements joined by "; ", parameters filled in (db/trace.h for "\\",
// "\n", "\r"). Every line goes to the server as it stands, in one round trip
// of its own (the simple query protocol), in order: the session's settings,
// the file's transaction from its BEGIN and table locks to its COMMIT, the
// statements as written (the engine sends them prepared by their shape),
// those whose failure the import skips under their savepoints. A failing
// line is counted and the replay goes on: the engine sent it as well, and
// the line after it takes it back (ROLLBACK TO SAVEPOINT). Results are
// dropped.
//
// Prints one line: "pg_replay: round trips=N failed=F seconds=S", where the
// time covers connecting, every round trip and disconnecting, not reading the
// trace.

#include <libpq-fe.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "db/trace.h"

namespace {

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "pg_replay: " << problem << "\nusage: pg_replay --server CONNINFO --trace FILE\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string conninfo, tracePath;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--server") conninfo = argv[i + 1];
    else if (arg == "--trace") tracePath = argv[i + 1];
    else Usage("unknown option " + arg);
  }
  if (argc % 2 == 0 || conninfo.empty() || tracePath.empty()) Usage("--server and --trace are required");

  std::ifstream in(tracePath, std::ios::binary);
  if (!in) Usage("cannot read " + tracePath);
  std::vector<std::string> roundTrips;
  for (std::string line; std::getline(in, line);) roundTrips.push_back(tu::db::UnescapeTraceLine(line));

  const auto start = std::chrono::steady_clock::now();
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::cerr << "pg_replay: cannot connect: " << PQerrorMessage(conn);
    return 1;
  }
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  long failed = 0;
  for (const std::string& sql : roundTrips) {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) ++failed;
    PQclear(result);
    if (PQstatus(conn) != CONNECTION_OK) {
      std::cerr << "pg_replay: the connection was lost at: " << sql.substr(0, 200) << "\n";
      return 1;
    }
  }
  const bool open = PQtransactionStatus(conn) != PQTRANS_IDLE;
  PQfinish(conn);
  if (open) {
    std::cerr << "pg_replay: the trace ends inside a transaction\n";
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "pg_replay: round trips=" << roundTrips.size() << " failed=" << failed << " seconds=" << seconds << "\n";
  return 0;
}
