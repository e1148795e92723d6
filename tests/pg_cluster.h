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

}  // namespace tu::test
