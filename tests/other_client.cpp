#include "tests/other_client.h"

#if TARIFUPDATE_HAVE_POSTGRES
#include <libpq-fe.h>
#endif
#include <sqlite3.h>

#include <stdexcept>

#include "tests/test_support.h"

namespace tu::test {

struct OtherClient::Connection {
  sqlite3* sqlite = nullptr;
#if TARIFUPDATE_HAVE_POSTGRES
  PGconn* server = nullptr;
#endif

  ~Connection() {
    if (sqlite) sqlite3_close(sqlite);  // the transaction ends with it
#if TARIFUPDATE_HAVE_POSTGRES
    if (server) PQfinish(server);
#endif
  }
};

#if TARIFUPDATE_HAVE_POSTGRES
namespace {

void Run(PGconn* server, const char* sql) {
  PGresult* result = PQexec(server, sql);
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
  PQclear(result);
  if (!ok) throw std::runtime_error(std::string("the other client: ") + PQerrorMessage(server));
}

}  // namespace
#endif

OtherClient::OtherClient(const std::string& path, Hold hold) : connection_(std::make_unique<Connection>()) {
  const bool reads = hold == Hold::readTransaction;
#if TARIFUPDATE_HAVE_POSTGRES
  if (const std::string conninfo = ConnectionOf(path); !conninfo.empty()) {
    connection_->server = PQconnectdb(conninfo.c_str());
    if (PQstatus(connection_->server) != CONNECTION_OK)
      throw std::runtime_error(std::string("the other client: ") + PQerrorMessage(connection_->server));
    Run(connection_->server, "BEGIN");
    Run(connection_->server, reads ? "SELECT count(*) FROM kassen" : "LOCK TABLE kassen IN ACCESS EXCLUSIVE MODE");
    return;
  }
#endif
  if (sqlite3_open_v2(SqliteFileOf(path).c_str(), &connection_->sqlite, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(connection_->sqlite, reads ? "BEGIN; SELECT count(*) FROM Kassen;" : "BEGIN EXCLUSIVE;", nullptr,
                   nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error("the other client cannot hold " + path);
}

OtherClient::~OtherClient() = default;

void OtherClient::release() { connection_.reset(); }

}  // namespace tu::test
