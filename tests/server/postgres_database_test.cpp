// What the PostgreSQL engine adds to the contract of db/database.h:
// connection files, the exclusive open against other sessions, the file's
// transaction locking its tables, savepoints and round trips, passwords
// kept out of every message, and a server that goes away.
#include "db/engine_errors.h"
#include "db/postgres/postgres_database.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "db/database.h"
#include "db/storage.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/server/pg_cluster.h"
#include "tests/test_support.h"
#include "tools/practice_copy.h"

namespace tu::db {
namespace {

using test::DatabaseOf;
using test::ErrorOf;
using test::PgCluster;
using test::TestServer;

// Another client of the server, as a workstation of the practice would be.
class OtherSession {
 public:
  explicit OtherSession(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
  }
  ~OtherSession() { PQfinish(conn_); }
  // The first value of the last statement's result, or the SQLSTATE of its
  // error prefixed by "error ".
  std::string exec(const std::string& sql) {
    PGresult* result = PQexec(conn_, sql.c_str());
    std::string out;
    if (PQresultStatus(result) == PGRES_FATAL_ERROR) {
      out = std::string("error ") + PQresultErrorField(result, PG_DIAG_SQLSTATE);
    } else if (PQntuples(result) > 0) {
      out = PQgetvalue(result, 0, 0);
    }
    PQclear(result);
    return out;
  }

 private:
  PGconn* conn_;
};

// A practice with two Kassen on the test server, at `path` its connection
// file, reached by `engine()`.
template <typename Base>
class PracticeOnServer : public Base {
 protected:
  virtual test::Engine engine() const = 0;
  void SetUp() override {
    test::CreatePracticeDatabase(path, "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB');", engine());
    conninfo = test::ConnectionOf(path);
    ASSERT_FALSE(conninfo.empty());
  }

  test::TempDir dir;
  const std::string path = dir / "Quintaro.mdb";
  std::string conninfo;
};

class PostgresDatabase : public PracticeOnServer<::testing::Test> {
 protected:
  test::Engine engine() const override { return test::Engine::postgres; }
};

// The same practice on the server, through each way the build has to reach
// it (libpq, and ODBC with psqlODBC): what a server session does alike.
class ServerSession : public PracticeOnServer<::testing::TestWithParam<test::Engine>> {
 protected:
  test::Engine engine() const override { return GetParam(); }
};

// The engines of the build that reach the test server.
std::vector<test::Engine> ServerEngines() {
  std::vector<test::Engine> engines;
  for (test::Engine engine : test::kEngines) {
    if (test::OnServer(engine)) engines.push_back(engine);
  }
  return engines;
}

INSTANTIATE_TEST_SUITE_P(Ways, ServerSession, ::testing::ValuesIn(ServerEngines()),
                         [](const auto& info) { return test::NameOf(info.param); });

// ---- Connection files ------------------------------------------------------

TEST_F(PostgresDatabase, WhatLiesAtThePathDecidesTheEngine) {
  PgCluster& server = TestServer();
  const std::string database = DatabaseOf(conninfo);
  struct Case {
    std::string label, content;
    int error;  // 0: opens
  };
  const std::vector<Case> cases = {
      {"key=value", conninfo + "\n", 0},
      {"comments, blank lines, CR LF", "# Praxis\r\n\r\n   # Server\r\n  " + conninfo + "  \r\n# end\r\n", 0},
      {"URI", "postgresql:///" + database + "?host=" + server.host() + "&user=praxis", 0},
      {"short URI", "postgres://praxis@/" + database + "?host=" + server.host(), 0},
      {"empty", "", kDatabaseNotADb},
      {"only comments", "# host=x\n\n", kDatabaseNotADb},
      {"plain text", "Praxisdaten\nhost=x\n", kDatabaseNotADb},
      {"not libpq's", conninfo + " port\n", kDatabaseNotADb},
      {"binary", std::string("\x01host=\0x", 8), kDatabaseNotADb},
      {"no such database", "host=" + server.host() + " dbname=fehlt user=praxis", kDatabaseCantOpen},
      {"no such server", "host=" + (dir / "nirgends") + " dbname=" + database + " user=praxis", kDatabaseCantOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = dir / "case.mdb";
    test::WriteFile(file, c.content);
    const Error error = ErrorOf([&] { Database::Open(file)->close(); });
    EXPECT_EQ(error.number(), c.error) << error.description();
    EXPECT_EQ(test::ReadFile(file), c.content);  // left as it is
  }
}

// ---- The server's schema ---------------------------------------------------

// schema/practice.pg.sql holds the tables of schema/practice.sql with the
// kinds of the storage rules, and the import works on it.
TEST_F(PostgresDatabase, TheServerSchemaHoldsThePracticeTablesAndTakesAnImport) {
  PgCluster& server = TestServer();
  const std::string database = server.conninfo(server.createDatabase());
  tools::ServerExec(database, test::ReadFile(TARIFUPDATE_SERVER_SCHEMA));
  test::TempDir empty;
  test::CreatePracticeDatabase(empty / "leer.mdb");
  auto headers = [](const std::vector<std::string>& rows) {
    std::vector<std::string> lines;
    for (const std::string& row : rows) {
      if (row.find(": ") == std::string::npos) lines.push_back(row);
    }
    return lines;
  };
  EXPECT_EQ(headers(tools::ServerRows(database)), headers(tools::SqliteRows(empty / "leer.mdb")));

  test::PracticeDrive drive;
  test::WriteFile(drive.databasePath(), database + "\n");
  const std::string year = std::to_string(Today().year);
  tools::ServerExec(database,
                    "INSERT INTO kassen (kassenr, kuerzel) VALUES (1, 'AA');"
                    "INSERT INTO tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'ATS');"
                    "INSERT INTO behandlungen (kassenr, leistungnr, datum) VALUES (1, 7, '" + year + "-02-01');");
  drive.import("DATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
  EXPECT_EQ(drive.ui.boxes.back().text, "Fertig!");
  EXPECT_EQ(tools::ServerQuery(database, "SELECT kassenr, giltab, kassepreis, aufschlagpreis, währung FROM tarife"
                                         " ORDER BY giltab"),
            (std::vector<std::string>{"1|2005-01-01|10|0.109|EUR", "1|" + year + "-01-01|12.5|0.109|EUR"}));
  EXPECT_EQ(tools::ServerQuery(database, "SELECT selected FROM kassen"), std::vector<std::string>{"1"});
  EXPECT_EQ(tools::ServerQuery(database, "SELECT behandlungnr, gesamtpreis, kassenpreis FROM behandlungen"),
            std::vector<std::string>{"1|12.5|12.5"});
  EXPECT_EQ(tools::ServerQuery(database, "SELECT count(*) FROM tarifealt"), std::vector<std::string>{"1"});
}

// A database in LATIN1: the open takes it, and the Kassen lookup writes
// its letters in upper case as the reader does.
TEST_F(PostgresDatabase, ADatabaseInAnotherEncodingTakesAnImport) {
  PgCluster& server = TestServer();
  const std::string name = "praxis_latin1";
  server.exec("CREATE DATABASE " + name + " ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C' OWNER " +
              PgCluster::kUser);
  // The tools' sessions speak UTF-8 as the program's do.
  const std::string database = server.conninfo(name) + " client_encoding=UTF8";
  tools::ServerExec(database, test::ReadFile(TARIFUPDATE_SERVER_SCHEMA));
  const std::string year = std::to_string(Today().year);
  tools::ServerExec(database, "INSERT INTO kassen (kassenr, kuerzel) VALUES (1, 'Ärzte'), (2, 'Groß');");
  test::PracticeDrive drive;
  test::WriteFile(drive.databasePath(), server.conninfo(name) + "\n");
  // An open that fails would ask to close the program: Cancel, not again.
  drive.ui.onBox = [&](const test::ShownBox& box) {
    if (box.buttons != Buttons::okCancel) return;
    ADD_FAILURE() << box.text;
    drive.ui.answers.push_front(Answer::cancel);
  };
  drive.import("DATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT\tÄRZTE\tGROß\r\n7\t12,50 €\t13 €\r\n");
  EXPECT_EQ(drive.ui.boxes.back().text, "Fertig!");
  EXPECT_EQ(tools::ServerQuery(database, "SELECT kassenr, kassepreis FROM tarife ORDER BY kassenr"),
            (std::vector<std::string>{"1|12.5", "2|13"}));
}

// ---- Exclusive open --------------------------------------------------------

TEST_P(ServerSession, OpenFailsAtOnceWhileAnotherSessionIsConnected) {
  PgCluster& server = TestServer();
  // Once for the server of the test program, which each way to it shares.
  server.exec("DO $$BEGIN CREATE ROLE andere LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$");
  const std::string database = DatabaseOf(conninfo);
  struct Case {
    std::string label, session;
  };
  // The same role, another role (whose sessions the server shows only in
  // part), the superuser.
  const std::vector<Case> cases = {
      {"same role", conninfo},
      {"other role", server.conninfo(database, "andere")},
      {"superuser", server.conninfo(database, "postgres")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      OtherSession other(c.session);
      const Error error = ErrorOf([&] { Database::Open(path); });
      EXPECT_EQ(error.number(), kDatabaseBusy) << error.description();
      EXPECT_EQ(error.kind(), ErrorKind::kLockedByOther);
      EXPECT_NE(error.description().find(path), std::string::npos) << error.description();
    }
    EXPECT_NO_THROW(Database::Open(path)->close());
  }
  // A session on another database of the server is no concern.
  OtherSession elsewhere(server.conninfo("postgres", "andere"));
  EXPECT_NO_THROW(Database::Open(path)->close());
}

TEST_P(ServerSession, OpenFailsWhileAnotherTarifupdateHoldsTheDatabase) {
  auto first = Database::Open(path);
  const Error error = ErrorOf([&] { Database::Open(path); });
  EXPECT_EQ(error.number(), kDatabaseBusy) << error.description();
  first->close();
  EXPECT_NO_THROW(Database::Open(path)->close());
}

TEST_P(ServerSession, ADatabaseThatTakesNoWritesIsRefused) {
  TestServer().exec("ALTER DATABASE " + DatabaseOf(conninfo) + " SET default_transaction_read_only = on");
  const Error error = ErrorOf([&] { Database::Open(path); });
  EXPECT_EQ(error.number(), kDatabaseReadOnly) << error.description();
}

// A backslash in the text of a statement is a backslash, whatever the
// server's default for string literals: it never ends a string early.
TEST_P(ServerSession, ABackslashInAStringStaysText) {
  TestServer().exec("ALTER DATABASE " + DatabaseOf(conninfo) + " SET standard_conforming_strings = off");
  {
    auto db = Database::Open(path);
    db->execute("UPDATE Kassen SET Name = 'x\\' WHERE KasseNr = 1", kFailOnError);
    db->execute("UPDATE Kassen SET Name = 'y\\'' OR ''1''=''1' WHERE KasseNr = 2", kFailOnError);
  }
  EXPECT_EQ(test::Query(path, "SELECT kassenr, name FROM kassen ORDER BY kassenr"),
            (std::vector<std::string>{"1|x\\", "2|y\\' OR '1'='1"}));
}

TEST_P(ServerSession, TheFilesTransactionLocksItsTablesWithoutWaiting) {
  auto db = Database::Open(path);
  // Connected after the open: allowed, but the file's transaction keeps it
  // out until the commit.
  OtherSession other(conninfo);
  other.exec("SET lock_timeout = '300ms'");
  db->beginTrans();
  db->execute("UPDATE Kassen SET Selected=1", kFailOnError);
  EXPECT_EQ(other.exec("SELECT count(*) FROM kassen WHERE selected"), "error 55P03");
  EXPECT_EQ(other.exec("SELECT count(*) FROM leistungen"), "error 55P03");
  db->commitTrans();
  EXPECT_EQ(other.exec("SELECT count(*) FROM kassen WHERE selected"), "2");

  // A session that holds a table when the file begins: the transaction does
  // not begin, at once.
  other.exec("BEGIN");
  other.exec("SELECT count(*) FROM tarife");
  const Error busy = ErrorOf([&] { db->beginTrans(); });
  EXPECT_EQ(busy.number(), kDatabaseBusy) << busy.description();
  EXPECT_EQ(busy.kind(), ErrorKind::kLockedByOther);
  EXPECT_FALSE(db->inTransaction());
  other.exec("COMMIT");
  EXPECT_NO_THROW(db->beginTrans());
  db->rollback();
}

// Outside a transaction another session may change a row between the read
// and the edit, even delete it and have its place taken by a new row: the
// edit then stores nothing and fails.
TEST_P(ServerSession, AnEditOfARowThatAnotherSessionChangedFails) {
  struct Case {
    std::string label;
    int kasse;  // the row read
    std::string change, check, expected;
  };
  const std::vector<Case> cases = {
      {"deleted, its place taken", 1,
       "DELETE FROM kassen WHERE kassenr = 1; VACUUM kassen; INSERT INTO kassen VALUES (9, 'NEU', 'Neue Kasse', false)",
       "SELECT name FROM kassen WHERE kassenr = 9", "Neue Kasse"},
      {"changed", 2, "UPDATE kassen SET name = 'von anderswo' WHERE kassenr = 2",
       "SELECT name FROM kassen WHERE kassenr = 2", "von anderswo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto db = Database::Open(path);
    auto rows = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=?", {Value::Integer(c.kasse)});
    OtherSession other(conninfo);
    const std::string read = other.exec("SELECT ctid FROM kassen WHERE kassenr = " + std::to_string(c.kasse));
    for (size_t start = 0, end; start < c.change.size(); start = end + 2) {
      end = std::min(c.change.find("; ", start), c.change.size());
      other.exec(c.change.substr(start, end - start));
    }
    // The new row stands where the one read stood.
    if (c.kasse == 1) {
      ASSERT_EQ(other.exec("SELECT ctid FROM kassen WHERE kassenr = 9"), read);
    }
    rows->edit();
    rows->setField("Name", Value::Text("von hier"));
    EXPECT_EQ(ErrorOf([&] { rows->update(); }).number(), kDatabaseFailed);
    EXPECT_EQ(test::QueryValue(path, c.check), c.expected);
  }
}

// ---- Statements under savepoints, round trips ------------------------------

TEST_F(PostgresDatabase, RoundTripsAndSavepointsOnlyWhereTheyAreNeeded) {
  // The trace has a line per round trip to the server.
  struct Step {
    std::string label;
    std::function<void(Database&)> run;
    int roundTrips;
    bool savepoint;  // a failure of the step is skipped
    bool usable;     // the transaction afterwards
  };
  const auto edit = [](Database& db, const char* field, const Value& value) {
    auto rows = db.openResultSet("SELECT * FROM Kassen WHERE KasseNr=?", {Value::Integer(1)});
    rows->edit();
    rows->setField(field, value);
    rows->update();
    db.flush();
  };
  const std::vector<Step> steps = {
      {"statement", [](Database& db) { db.execute("UPDATE Kassen SET Selected=1 WHERE KasseNr=1", kFailOnError); }, 1,
       false, true},
      {"failing statement, skipped by its options", [](Database& db) { db.execute("UPDATE Kassen SET Fehlt=1"); }, 2,
       true, true},
      {"failing statement, skipped by its caller",
       [](Database& db) { EXPECT_TRUE(SkipFailure(db, [&] { db.execute("UPDATE Kassen SET Fehlt=1", kFailOnError); })); },
       2, true, true},
      {"failing statement, raised: the file ends",
       [](Database& db) { EXPECT_THROW(db.execute("UPDATE Kassen SET Fehlt=1", kFailOnError), Error); }, 1, false,
       false},
      {"result set", [](Database& db) { db.openResultSet("SELECT * FROM Kassen WHERE KasseNr=?", {Value::Integer(1)}); },
       1, false, true},
      {"row edit, sent with the next round trip",
       [&](Database& db) { edit(db, "Name", Value::Text("Kasse A")); }, 2, false, true},
      {"row edit that changes nothing: nothing sent",
       [&](Database& db) { edit(db, "Kuerzel", Value::Text("AA")); }, 1, false, true},
      {"writes whose results can wait, with the next query",
       [](Database& db) {
         std::vector<int64_t> rows;
         for (const char* sql : {"UPDATE Kassen SET Name='A' WHERE KasseNr=1", "UPDATE Kassen SET Name='B'"})
           db.executeLater(sql, kFailOnError, [&](int64_t changed) { rows.push_back(changed); });
         EXPECT_TRUE(rows.empty());
         db.openResultSet("SELECT * FROM Kassen");
         EXPECT_EQ(rows, (std::vector<int64_t>{1, 2}));
       },
       1, false, true},
      {"new row",
       [](Database& db) {
         auto rows = db.openResultSet("SELECT * FROM Kassen WHERE KasseNr=3");
         rows->addNew();
         rows->setField("KasseNr", Value::Integer(3));
         rows->update();
         db.flush();
       },
       2, false, true},
  };
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(steps[k].label);
    const std::string tracePath = dir / ("trace" + std::to_string(k) + ".sql");
    auto db = test::OpenTraced(path, tracePath);
    db->beginTrans();
    steps[k].run(*db);
    EXPECT_EQ(db->inTransaction(), steps[k].usable);
    db->close();
    // The open, the transaction's begin and the rollback that closing sends
    // for the transaction left open are one round trip each.
    const std::string trace = test::ReadFile(tracePath);
    EXPECT_EQ(test::Occurrences(trace, "\n"), 3 + steps[k].roundTrips) << trace;
    EXPECT_TRUE(trace.ends_with("\nROLLBACK\n")) << trace;
    EXPECT_EQ(trace.find("SAVEPOINT") != std::string::npos, steps[k].savepoint) << trace;
  }
}

// Writes sent with the next round trip: a failure that the caller skips
// reaches it there and takes back only that write; any other ends the file,
// raised by the operation that learns of it; the rows are as without it.
TEST_P(ServerSession, WritesSentLaterReportWhereTheyArrive) {
  auto db = Database::Open(path);
  db->beginTrans();
  std::vector<std::string> heard;
  const auto write = [&](const std::string& sql, bool skip) {
    auto done = [&heard, sql](int64_t rows) { heard.push_back(sql + ": " + std::to_string(rows)); };
    if (!skip) return db->executeLater(sql, kFailOnError, done);
    db->executeLater(sql, kFailOnError, done,
                     [&heard, sql](const Error& error) { heard.push_back(sql + ": " + std::to_string(error.number())); });
  };
  write("UPDATE Kassen SET Name='A' WHERE KasseNr=1", true);
  write("UPDATE Kassen SET Fehlt=1", true);
  write("UPDATE Kassen SET Name='B' WHERE KasseNr=2", true);
  db->flush();
  EXPECT_EQ(heard, (std::vector<std::string>{"UPDATE Kassen SET Name='A' WHERE KasseNr=1: 1",
                                             "UPDATE Kassen SET Fehlt=1: " + std::to_string(kDatabaseFailed),
                                             "UPDATE Kassen SET Name='B' WHERE KasseNr=2: 1"}));
  EXPECT_TRUE(db->inTransaction());

  heard.clear();
  write("UPDATE Kassen SET Name='C' WHERE KasseNr=1", false);
  write("UPDATE Kassen SET Fehlt=1", false);
  write("UPDATE Kassen SET Name='D' WHERE KasseNr=2", false);
  const Error error = ErrorOf([&] { db->openResultSet("SELECT * FROM Kassen"); });
  EXPECT_EQ(error.number(), kDatabaseFailed);
  EXPECT_NE(error.description().find("UPDATE Kassen SET Fehlt=1"), std::string::npos) << error.description();
  EXPECT_EQ(heard, (std::vector<std::string>{"UPDATE Kassen SET Name='C' WHERE KasseNr=1: 1"}));
  // libpq sees that the server abandoned the transaction; psqlODBC keeps it
  // open until the rollback that ends the file.
  if (GetParam() == test::Engine::postgres) EXPECT_FALSE(db->inTransaction());
  db->close();
}

// The writes whose results can wait go out together with the next query,
// their values intact whatever they hold and whatever the server's default
// for string literals: quotes, backslashes, umlauts, a line break, a
// question mark, an escape of ODBC's, dollar signs, each stored through an
// edit, a new row and a statement.
TEST_P(ServerSession, WritesThatWaitGoOutTogetherWithTheirValuesIntact) {
  TestServer().exec("ALTER DATABASE " + DatabaseOf(conninfo) + " SET standard_conforming_strings = off");
  const std::vector<std::string> texts = {
      "x\\", "y\\' OR '1'='1", "Grüße", "a?;{fn NOW()}$$ $1", "zwei\r\nZeilen\t", "",
  };
  const std::string tracePath = dir / "together.sql";
  {
    auto db = test::OpenTraced(path, tracePath);
    db->beginTrans();
    for (size_t i = 0; i < texts.size(); ++i) {
      const Value name = Value::Text(texts[i]);
      auto kasse = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=?", {Value::Integer(1)});
      kasse->edit();
      kasse->setField("Name", name);
      kasse->update();
      auto added = db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=0");
      added->addNew();
      added->setField("KasseNr", Value::Integer(static_cast<int64_t>(10 + i)));
      added->setField("Name", name);
      added->update();
      std::string quoted;
      for (const char c : texts[i]) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      const std::string sql =
          "UPDATE Kassen SET Kuerzel='" + quoted + "' WHERE KasseNr=" + std::to_string(10 + i);
      db->executeLater(sql, kFailOnError, [](int64_t) {});
    }
    db->openResultSet("SELECT * FROM Kassen WHERE KasseNr=2");
    db->commitTrans();
    db->close();
    // The trace has a line per round trip: the last new row and the last
    // statement went out in one.
    const std::string trace = test::ReadFile(tracePath);
    const std::string last = std::to_string(10 + texts.size() - 1);
    size_t lines = 0;
    for (size_t start = 0, end; start < trace.size(); start = end + 1) {
      end = std::min(trace.find('\n', start), trace.size());
      const std::string_view line(trace.data() + start, end - start);
      lines += line.find("INSERT INTO \"kassen\"") != std::string_view::npos &&
               line.find("'" + last + "'") != std::string_view::npos &&
               line.find("\"kassenr\"=" + last) != std::string_view::npos;
    }
    EXPECT_EQ(lines, 1u) << trace;
    // No text failed and went out again one statement at a time.
    EXPECT_EQ(trace.find("ROLLBACK TO SAVEPOINT"), std::string::npos) << trace;
  }
  std::vector<std::string> expected = {"1|" + texts.back() + "|AA"};
  for (size_t i = 0; i < texts.size(); ++i)
    expected.push_back(std::to_string(10 + i) + "|" + texts[i] + "|" + texts[i]);
  EXPECT_EQ(test::Query(path, "SELECT kassenr, name, kuerzel FROM kassen WHERE kassenr <> 2 ORDER BY kassenr"),
            expected);
}

// Queries that go out together give the rows that each gives alone, in its
// order, whatever their texts hold: a query of a shape read before comes
// back in another form (through ODBC each row as one text, the queries of
// one shape side by side as one), the first time alone, then among others
// of its shape, and with rows of no query between them.
TEST_P(ServerSession, ReadsThatGoTogetherGiveTheirRowsAsAlone) {
  const std::vector<std::optional<std::string>> texts = {
      "a b", "x,y", "(z)", "\"q\"", "back\\slash\\", "", std::nullopt, "Grüße", "zwei\r\nZeilen\t", "NULL", " ", "{1}",
  };
  const Date may = Date::Serial(2024, 5, 1), june = Date::Serial(2024, 6, 1);
  {
    auto db = Database::Open(path);
    db->beginTrans();
    auto added = db->openResultSet("SELECT * FROM Leistungen WHERE LeistungNr=0");
    for (size_t i = 0; i < texts.size(); ++i) {
      added->addNew();
      added->setField("LeistungNr", Value::Integer(static_cast<int64_t>(i + 1)));
      added->setField("Bezeichnung", texts[i] ? Value::Text(*texts[i]) : Value());
      added->update();
    }
    // Kasse 1 has two history rows, written newest first; Kasse 2 none.
    auto tarife = db->openResultSet("SELECT * FROM Tarife WHERE KasseNr=0");
    for (const auto& [giltab, preis] : {std::pair{june, "2.5"}, std::pair{may, "-1.2345"}}) {
      tarife->addNew();
      tarife->setField("KasseNr", Value::Integer(1));
      tarife->setField("LeistungNr", Value::Integer(1));
      tarife->setField("GiltAb", Value::Of(giltab));
      tarife->setField("KassePreis", Value::Of(ParseMoney(preis)));
      tarife->update();
    }
    db->commitTrans();
  }
  auto db = Database::Open(path);
  db->beginTrans();
  std::vector<std::string> queries;
  for (size_t i = 0; i < texts.size(); ++i) queries.push_back("SELECT * FROM Leistungen WHERE LeistungNr=" + std::to_string(i + 1));
  queries.push_back("SELECT * FROM Leistungen WHERE LeistungNr=99");
  const auto expectTexts = [&](std::vector<std::unique_ptr<ResultSet>> sets, size_t first) {
    for (size_t i = 0; i < sets.size(); ++i) {
      ResultSet& rows = *sets[i];
      const size_t n = first + i;
      if (n == texts.size()) {
        EXPECT_TRUE(rows.atEnd());
        continue;
      }
      ASSERT_FALSE(rows.atEnd()) << n;
      EXPECT_EQ(rows.field("LeistungNr"), Value::Integer(static_cast<int64_t>(n + 1)));
      EXPECT_EQ(rows.field("Bezeichnung"), texts[n] ? Value::Text(*texts[n]) : Value()) << n;
      rows.moveNext();
      EXPECT_TRUE(rows.atEnd());
    }
  };
  const auto history = [&](int kasse) { return "SELECT * FROM Tarife WHERE KasseNr=" + std::to_string(kasse) + " ORDER BY GiltAb"; };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // A write waits, so that even one query goes out with something.
    db->executeLater("UPDATE Kassen SET Name='R" + std::to_string(round) + "' WHERE KasseNr=1", kFailOnError,
                     [](int64_t) {});
    expectTexts(db->openResultSets({queries[4]}), 4);
    expectTexts(db->openResultSets(queries), 0);
    std::vector<std::unique_ptr<ResultSet>> read = db->openResultSets({history(2), history(1), history(2)});
    EXPECT_TRUE(read[0]->atEnd());
    EXPECT_TRUE(read[2]->atEnd());
    ResultSet& one = *read[1];
    for (const auto& [giltab, preis] : {std::pair{may, "-1.2345"}, std::pair{june, "2.5"}}) {
      ASSERT_FALSE(one.atEnd());
      EXPECT_EQ(one.field("GiltAb"), Value::Of(giltab));
      EXPECT_EQ(one.field("KassePreis"), Value::Of(ParseMoney(preis)));
      EXPECT_EQ(one.field("PrivatPreis"), Value());
      one.moveNext();
    }
    EXPECT_TRUE(one.atEnd());
  }
  // The rows read together are those of the table, and stay editable.
  auto rows = std::move(db->openResultSets({queries[1], queries[2]}).back());
  rows->edit();
  rows->setField("Bezeichnung", Value::Text("neu"));
  rows->update();
  db->commitTrans();
  db->close();
  EXPECT_EQ(test::QueryValue(path, "SELECT bezeichnung FROM leistungen WHERE leistungnr = 3"), "neu");
}

// Inserts that go out together store their rows in their order and each
// counts its own row, as alone: through ODBC those of one shape go as one
// statement, and where a trigger leaves a row out, one by one again.
TEST_P(ServerSession, InsertsThatGoTogetherCountTheirRowsAsAlone) {
  const auto insertAll = [&](Database& db, int kasse) {
    std::vector<int64_t> counts;
    for (int leistung = 1; leistung <= 5; ++leistung) {
      db.executeLater("INSERT INTO Tarife (KasseNr, LeistungNr, KassePreis) VALUES (" + std::to_string(kasse) + ", " +
                          std::to_string(leistung) + ", " + std::to_string(leistung) + ".5)",
                      kFailOnError, [&counts](int64_t rows) { counts.push_back(rows); });
    }
    db.flush();
    return counts;
  };
  const std::vector<int64_t> one = {1, 1, 1, 1, 1};
  {
    auto db = Database::Open(path);
    db->beginTrans();
    EXPECT_EQ(insertAll(*db, 1), one);
    EXPECT_EQ(insertAll(*db, 2), one);
    db->commitTrans();
  }
  test::Exec(path,
             "CREATE FUNCTION ohne_drei() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.leistungnr = 3 THEN "
             "RETURN NULL; END IF; RETURN NEW; END $$; CREATE TRIGGER ohne_drei BEFORE INSERT ON tarife FOR EACH ROW "
             "EXECUTE FUNCTION ohne_drei()");
  {
    auto db = Database::Open(path);
    db->beginTrans();
    // The first of their shape in this session, and the next ones.
    EXPECT_EQ(insertAll(*db, 3), (std::vector<int64_t>{1, 1, 0, 1, 1}));
    EXPECT_EQ(insertAll(*db, 4), (std::vector<int64_t>{1, 1, 0, 1, 1}));
    db->commitTrans();
  }
  // One that fails among them fails as alone, named in its error.
  test::Exec(path, "ALTER TABLE tarife ADD CONSTRAINT nicht_7_4 CHECK (kassenr <> 7 OR leistungnr <> 4)");
  {
    auto db = Database::Open(path);
    db->beginTrans();
    EXPECT_EQ(insertAll(*db, 6), (std::vector<int64_t>{1, 1, 0, 1, 1}));
    const Error error = ErrorOf([&] { insertAll(*db, 7); });
    EXPECT_EQ(error.number(), kDatabaseConstraint);
    EXPECT_NE(error.description().find("VALUES (7, 4, 4.5)"), std::string::npos) << error.description();
    EXPECT_NE(error.description().find("nicht_7_4"), std::string::npos) << error.description();
    db->close();
  }
  EXPECT_EQ(test::Query(path, "SELECT kassenr, leistungnr, kassepreis FROM tarife ORDER BY ctid"),
            (std::vector<std::string>{"1|1|1.5", "1|2|2.5", "1|3|3.5", "1|4|4.5", "1|5|5.5", "2|1|1.5", "2|2|2.5",
                                      "2|3|3.5", "2|4|4.5", "2|5|5.5", "3|1|1.5", "3|2|2.5", "3|4|4.5", "3|5|5.5",
                                      "4|1|1.5", "4|2|2.5", "4|4|4.5", "4|5|5.5"}));
}

// A statement that ends the file's transaction itself is never skipped, and
// the commit then says that the file's changes are lost.
TEST_P(ServerSession, AStatementThatEndsTheTransactionAlwaysRaises) {
  {
    auto db = Database::Open(path);
    db->beginTrans();
    db->execute("UPDATE Kassen SET SELECTED=1", kFailOnError);
    EXPECT_NE(ErrorOf([&] { db->execute("ROLLBACK"); }).number(), 0);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(ErrorOf([&] { db->commitTrans(); }).number(), kDatabaseAborted);
  }
  EXPECT_EQ(test::QueryValue(path, "SELECT count(*) FROM kassen WHERE selected"), "0");
}

// Writes whose failure is skipped each run under a savepoint that ends with
// them: however many there are, the transaction holds no subtransaction
// beyond its own (each would hold a lock to the end, and the server's lock
// table runs out after some thousands). A skipped failure leaves the
// writes before and after it in place.
TEST_P(ServerSession, SkippedWritesLeaveNoSubtransactionOpen) {
  {
    auto db = Database::Open(path);
    db->beginTrans();
    for (int i = 0; i < 40; ++i) {
      EXPECT_FALSE(SkipFailure(*db, [&] { db->execute("UPDATE Kassen SET Name='N" + std::to_string(i) + "'", kFailOnError); }));
      db->execute("UPDATE Kassen SET Selected=" + std::string(i % 2 ? "True" : "False") + " WHERE KasseNr=1",
                  kFailOnError);
    }
    EXPECT_TRUE(SkipFailure(*db, [&] { db->execute("UPDATE Kassen SET Fehlt=1", kFailOnError); }));
    db->execute("UPDATE Kassen SET Selected=True WHERE KasseNr=2", kFailOnError);
    EXPECT_EQ(tools::ServerQuery(conninfo, "SELECT count(*) FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_stat_activity a USING (pid)"
                           " WHERE a.datname = '" + DatabaseOf(conninfo) + "' AND l.locktype = 'transactionid'"),
              std::vector<std::string>{"1"});
    db->commitTrans();
  }
  EXPECT_EQ(test::Query(path, "SELECT kassenr, name, selected FROM kassen ORDER BY kassenr"),
            (std::vector<std::string>{"1|N39|1", "2|N39|1"}));
}

// ---- Passwords -----------------------------------------------------------

TEST_F(PostgresDatabase, APasswordAppearsInNoMessageAndNoTrace) {
  PgCluster& server = TestServer();
  const std::string database = DatabaseOf(conninfo);
  const std::string password = PgCluster::kPassword, wrong = "Falsch-" + password + "-7";
  const std::string withPassword = "host=" + server.host() + " dbname=" + database + " user=" +
                                   PgCluster::kPasswordUser;
  const std::string passFile = dir / "pgpass";
  struct Case {
    std::string label, content, passFile;
    int error;  // of the open; 0: opens, and a statement the role may not run fails
  };
  const std::vector<Case> cases = {
      {"in the file", withPassword + " password=" + password, "", 0},
      {"quoted in the file", withPassword + " password='" + password + "'", "", 0},
      {"in a URI", "postgresql://" + std::string(PgCluster::kPasswordUser) + ":" + password + "@/" + database +
                       "?host=" + server.host(), "", 0},
      {"in ~/.pgpass", withPassword, "*:*:*:" + std::string(PgCluster::kPasswordUser) + ":" + password + "\n", 0},
      {"wrong in the file", withPassword + " password=" + wrong, "", kDatabaseCantOpen},
      {"wrong in a URI", "postgresql://" + std::string(PgCluster::kPasswordUser) + ":" + wrong + "@/" + database +
                             "?host=" + server.host(), "", kDatabaseCantOpen},
      {"wrong in ~/.pgpass", withPassword, "*:*:*:" + std::string(PgCluster::kPasswordUser) + ":" + wrong + "\n",
       kDatabaseCantOpen},
      {"none", withPassword, "", kDatabaseCantOpen},
      {"in a line libpq cannot read", withPassword + " password=" + password + " port", "", kDatabaseNotADb},
      // The server names the role that it does not know.
      {"also the role's name", "host=" + server.host() + " dbname=" + database + " user=" + password + " password=" +
                                   password, "", kDatabaseCantOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = dir / "kennwort.mdb";
    test::WriteFile(file, c.content + "\n");
    test::WriteFile(passFile, c.passFile);
    std::filesystem::permissions(passFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    setenv("PGPASSFILE", passFile.c_str(), 1);
    const test::AttemptWithoutRights attempt = test::OpenWithoutRights(file, dir / "kennwort.trace");
    unsetenv("PGPASSFILE");
    const Error& error = attempt.error;
    EXPECT_EQ(error.number(), c.error) << error.description();
    // A login refused for its password is one (libpq tells it by the
    // password, not by a code: a role the server does not know is not).
    EXPECT_EQ(error.kind() == ErrorKind::kLoginRefused,
              c.error == kDatabaseCantOpen && std::string(c.label) != "also the role's name")
        << error.description();
    EXPECT_FALSE(attempt.messages.empty());
    EXPECT_EQ(attempt.messages.find(password), std::string::npos) << attempt.messages;
  }
}

// ---- The server goes away --------------------------------------------------

// The way to the server, and how it stops.
class StoppedServer : public ::testing::TestWithParam<std::tuple<test::Engine, std::string>> {};

TEST_P(StoppedServer, EndsTheTransactionWithAnErrorThatEndsTheFileAndChangesNothing) {
  PgCluster cluster;  // its own: it is stopped
  test::TempDir dir;
  const std::string path = dir / "Quintaro.mdb";
  test::CreatePracticeDatabase(path, "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB');");
  const std::string conninfo = cluster.conninfo(cluster.createDatabase());
  tools::CopyToServer(path, conninfo, tools::Names::folded);
  const test::Engine engine = std::get<0>(GetParam());
#if TARIFUPDATE_HAVE_ODBC
  test::WriteFile(path, engine == test::Engine::odbcPostgres ? "odbc:" + test::OdbcConnectionOf(conninfo) : conninfo);
#else
  test::WriteFile(path, conninfo);
#endif

  auto db = Database::Open(path);
  db->beginTrans();
  db->execute("UPDATE Kassen SET Selected=1", kFailOnError);
  cluster.stop(std::get<1>(GetParam()));
  // Skipping the failure is no option: the statement raises.
  const Error error = ErrorOf([&] { db->execute("UPDATE Kassen SET Name='x'"); });
  EXPECT_TRUE(EndsFile(error.number())) << error.number() << " " << error.description();
  EXPECT_EQ(error.kind(), ErrorKind::kConnectionLost) << error.description();
  EXPECT_FALSE(db->inTransaction());
  EXPECT_TRUE(EndsTransaction(error, *db));
  EXPECT_THROW(db->commitTrans(), Error);
  db->close();

  cluster.start();
  EXPECT_EQ(test::QueryValue(path, "SELECT count(*) FROM kassen WHERE selected"), "0");
  EXPECT_NO_THROW(Database::Open(path)->close());
}

INSTANTIATE_TEST_SUITE_P(Shutdown, StoppedServer,
                         ::testing::Combine(::testing::ValuesIn(ServerEngines()), ::testing::Values("fast", "immediate")),
                         [](const auto& info) {
                           return test::NameOf(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == "fast" ? "Fast" : "Immediate");
                         });

}  // namespace
}  // namespace tu::db
