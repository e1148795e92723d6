// A throw-away PostgreSQL server for the tests: a cluster of its own on a
// Unix socket in a temporary directory (scripts/pg-cluster.sh), with the
// roles the tests connect as. A test that needs a server and cannot get one
// fails; it never passes by skipping.
#pragma once

#include <string>

#include "tests/test_support.h"

namespace tu::test {

class PgCluster {
 public:
  // The owner of the practice databases (no password on the socket), and a
  // role that must give its password.
  static constexpr const char* kUser = "praxis";
  static constexpr const char* kPasswordUser = "praxis_kennwort";
  static constexpr const char* kPassword = "Zz-Geheim-4711-qX";

  // Creates and starts the cluster; throws std::runtime_error with the
  // server's complaint when it cannot.
  PgCluster();
  // Stops the server at once and removes the cluster.
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // The directory of the server's socket: libpq's host.
  std::string host() const { return dir_ / "pg"; }
  // "host=... dbname=... user=..." for `database`.
  std::string conninfo(const std::string& database, const std::string& user = kUser) const;
  // A fresh empty database owned by `owner`; returns its name.
  std::string createDatabase(const std::string& owner = kUser);
  // Runs `sql` as the superuser in `database`.
  void exec(const std::string& sql, const std::string& database = "postgres") const;

  // "fast" (sessions are ended, transactions rolled back) or "immediate"
  // (the server's processes are killed, as in a crash).
  void stop(const std::string& mode = "fast");
  void start();

 private:
  void run(const std::string& verb, const std::string& mode) const;

  TempDir dir_;
  int databases_ = 0;
};

// The server of this test program, started when a test first asks for it
// and stopped when the program ends.
PgCluster& TestServer();

// The dbname of a connection string "host=... dbname=... user=..." as
// PgCluster::conninfo writes it.
std::string DatabaseOf(const std::string& conninfo);

// Makes the connection file at `path` log in as `role`, made when missing,
// instead of the owner of the database.
void ConnectAs(const std::string& path, const std::string& role);

// What a role without rights on the tables meets at the practice database
// behind the connection file `file` (its login given there, in a DSN or a
// password file): the error of the open (number 0 when it opens), and every
// message it gets, of the open or else of a write and a read that the
// server refuses, followed by what the statement trace wrote to
// `tracePath` (removed after).
struct AttemptWithoutRights {
  Error error;
  std::string messages;
};
AttemptWithoutRights OpenWithoutRights(const std::string& file, const std::string& tracePath);

}  // namespace tu::test
