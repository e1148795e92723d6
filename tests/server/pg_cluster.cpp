#include "tests/server/pg_cluster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "db/database.h"
#include "tools/practice_copy.h"

namespace tu::test {

namespace {

// Settings for a server that serves tests: small, and without waiting for
// the disk (a crash of the machine is no case of these tests; a crash of
// the server is, and loses nothing without fsync either).
constexpr const char* kOptions = "-c shared_buffers=32MB -c fsync=off -c synchronous_commit=off -c max_connections=50";

std::unique_ptr<PgCluster>& Shared() {
  static std::unique_ptr<PgCluster> cluster;
  return cluster;
}

class StopTestServer : public ::testing::Environment {
 public:
  void TearDown() override { Shared().reset(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StopTestServer);

// The helpers of test_support.h on the test server.
class OnTestServer : public ServerDatabases {
 public:
  OnTestServer() { serverDatabases = this; }
  std::string copy(const std::string& sqlitePath) override {
    PgCluster& server = TestServer();
    const std::string conninfo = server.conninfo(server.createDatabase());
    tools::CopyToServer(sqlitePath, conninfo, tools::Names::folded);
    return conninfo;
  }
  void exec(const std::string& conninfo, const std::string& sql) override { tools::ServerExec(conninfo, sql); }
  std::vector<std::string> query(const std::string& conninfo, const std::string& sql) override {
    return tools::ServerQuery(conninfo, sql);
  }
  std::vector<std::string> rows(const std::string& conninfo) override { return tools::ServerRows(conninfo); }
};

OnTestServer onTestServer;

}  // namespace

PgCluster::PgCluster() {
  start();
  exec(std::string("CREATE ROLE ") + kUser + " LOGIN");
  exec(std::string("CREATE ROLE ") + kPasswordUser + " LOGIN PASSWORD '" + kPassword + "' IN ROLE password_login");
}

PgCluster::~PgCluster() {
  try {
    stop("immediate");
  } catch (const std::exception&) {
    // The directory goes anyway; a server left behind has lost its files.
  }
}

std::string PgCluster::conninfo(const std::string& database, const std::string& user) const {
  return "host=" + host() + " dbname=" + database + " user=" + user;
}

std::string DatabaseOf(const std::string& conninfo) {
  const size_t start = conninfo.find("dbname=") + 7;
  return conninfo.substr(start, conninfo.find(' ', start) - start);
}

void ConnectAs(const std::string& path, const std::string& role) {
  TestServer().exec("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + role + "') THEN CREATE ROLE " +
                    role + " LOGIN; END IF; END$$");
  std::string conninfo = ConnectionOf(path);
  conninfo.replace(conninfo.find("user=") + 5, std::string(PgCluster::kUser).size(), role);
  WriteFile(path, conninfo + "\n");
}

AttemptWithoutRights OpenWithoutRights(const std::string& file, const std::string& tracePath) {
  AttemptWithoutRights attempt{Error(0, "no error"), ""};
  try {
    auto db = OpenTraced(file, tracePath);
    // The tables belong to another role: the server refuses the write.
    attempt.messages += ErrorOf([&] { db->execute("UPDATE Kassen SET Selected=1", db::kFailOnError); }).description();
    attempt.messages += ErrorOf([&] { db->openResultSet("SELECT * FROM Kassen"); }).description();
    db->close();
  } catch (const Error& error) {
    attempt.error = error;
    attempt.messages += error.description();
  }
  attempt.messages += ReadFile(tracePath);
  std::filesystem::remove(tracePath);
  return attempt;
}

std::string PgCluster::createDatabase(const std::string& owner) {
  const std::string name = "praxis_" + std::to_string(++databases_);
  exec("CREATE DATABASE " + name + " OWNER " + owner);
  return name;
}

void PgCluster::exec(const std::string& sql, const std::string& database) const {
  tools::ServerExec(conninfo(database, "postgres"), sql);
}

void PgCluster::run(const std::string& verb, const std::string& mode) const {
  const std::string log = dir_ / "pg-cluster.log";
  const std::string line = std::string("PG_CLUSTER_OPTIONS='") + kOptions + "' bash " + TARIFUPDATE_PG_CLUSTER + " " +
                           verb + " " + host() + " " + mode + " >" + log + " 2>&1";
  if (std::system(line.c_str()) != 0)
    throw std::runtime_error("pg-cluster.sh " + verb + " failed: " + ReadFile(log));
}

void PgCluster::start() { run("start", ""); }

void PgCluster::stop(const std::string& mode) { run("stop", mode == "immediate" ? "immediate" : "fast"); }

PgCluster& TestServer() {
  if (!Shared()) Shared() = std::make_unique<PgCluster>();
  return *Shared();
}

}  // namespace tu::test
