// Causes of a failed open that no retry fixes, through the program as a
// black box: a box names the cause and says what to do, the database is
// left out and the run goes on with the next one; unattended there are no
// retries, and the run ends with status 3. The request to close the
// practice program stays for a database that another program holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "os/env.h"
#if TARIFUPDATE_HAVE_POSTGRES
#include "tests/server/pg_cluster.h"
#endif
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPrompt = "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen";
const std::string kYear = std::to_string(Today().year);
const char* kRows =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
    "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');";

// The first bytes of an Access database whose engine is `name`.
std::string AccessFile(const std::string& name) {
  return std::string("\0\1\0\0", 4) + name + std::string(1, '\0') + std::string(2000, 'x');
}

class OpenCauses : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(bolu(), kRows);
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt",
                    "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
    fs::create_directories(temp_ / "cwd");
  }
  std::string quintaro() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string bolu() const { return temp_ / "W/QuintaroBOLU/QuintaroBOLU.mdb"; }
#if TARIFUPDATE_HAVE_POSTGRES
  // A practice database on the test server that `role` (made when missing,
  // allowed to connect and to write the tables) reaches through the
  // connection file at Quintaro.mdb.
  std::string serverDatabaseFor(const std::string& role) {
    fs::remove(quintaro());
    test::CreatePracticeDatabase(quintaro(), kRows, test::Engine::postgres);
    const std::string database = test::DatabaseOf(test::ConnectionOf(quintaro()));
    test::ConnectAs(quintaro(), role);
    test::TestServer().exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role, database);
    return database;
  }
#endif
  // The program sees psqlODBC alone: no Access driver.
  test::RunOutcome run(const std::vector<std::string>& args, const std::string& input = "") const {
#if TARIFUPDATE_HAVE_ODBC
    test::WriteFile(temp_ / "drivers/odbcinst.ini", "[PostgreSQL Unicode]\nDriver=" TARIFUPDATE_PSQLODBC "\n");
#endif
    return test::RunToEnd(
        args, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS", "ODBCSYSINI=" + (temp_ / "drivers")},
        input, temp_ / "cwd");
  }
  std::string imported(const std::string& path) const {
    return test::QueryValue(path, "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5");
  }

  test::TempDir temp_;
};

TEST_F(OpenCauses, ACauseNoRetryFixesIsNamedAndTheRunGoesOn) {
  struct Case {
    std::string label;
    std::function<void()> arrange;
    std::string cause;   // the box's first line, and what stderr names
    std::string advice;  // the start of its last line (with "\n": all of it)
  };
  const std::string path = "W:\\Quintaro\\Quintaro.mdb";
  std::vector<Case> cases = {
      {"no database", [&] { test::WriteFile(quintaro(), "Das ist keine Datenbank.\n"); },
       "Die Datei " + path + " ist keine Datenbank.",
       "Bitte legen Sie dort die Datenbank der Praxis ab (eine SQLite-Datenbank oder eine Verbindungsdatei zum "
       "Datenbankserver) und starten Sie das Programm noch einmal.\n"},
      {"an Access database (Jet)", [&] { test::WriteFile(quintaro(), AccessFile("Standard Jet DB")); },
       "Die Datei " + path + " ist eine Access-Datenbank.",
       "Access-Datenbanken öffnet die Windows-Ausgabe des Programms. Hier übertragen Sie die Datenbank bitte in "
       "eine SQLite-Datenbank oder auf einen Datenbankserver und legen an ihren Platz die neue Datei oder eine "
       "Verbindungsdatei.\n"},
      {"an Access database (ACE)", [&] { test::WriteFile(quintaro(), AccessFile("Standard ACE DB")); },
       "Die Datei " + path + " ist eine Access-Datenbank.", "Access-Datenbanken öffnet die Windows-Ausgabe"},
      {"read-only",
       [&] {
         fs::remove(quintaro());
         test::CreatePracticeDatabase(quintaro(), kRows);
         fs::permissions(quintaro(), fs::perms::owner_read);
       },
       "Die Datenbank " + path + " ist schreibgeschützt.", "Bitte erlauben Sie das Schreiben"},
  };
#if TARIFUPDATE_HAVE_POSTGRES
  cases.insert(cases.end(), {
      {"a wrong password",
       [&] {
         serverDatabaseFor(test::PgCluster::kPasswordUser);
         test::WriteFile(quintaro(), test::ConnectionOf(quintaro()) + " password=Falsch\n");
       },
       "Der Datenbankserver hat die Anmeldung für " + path + " abgelehnt.",
       "Bitte prüfen Sie Benutzer und Kennwort in der Verbindungsdatei"},
      {"a role without TEMPORARY",
       [&] {
         const std::string database = serverDatabaseFor("ohne_temp");
         test::TestServer().exec("REVOKE TEMPORARY ON DATABASE " + database + " FROM PUBLIC");
       },
       "Auf dem Datenbankserver fehlen die Rechte für " + path + ".",
       "Bitte geben Sie dem Benutzer auf dem Server die Rechte"},
      {"an unreachable server",
       [&] { test::WriteFile(quintaro(), "host=" + (temp_ / "kein-server") + " dbname=praxis user=praxis\n"); },
       "Der Datenbankserver für " + path + " ist nicht erreichbar.", "Bitte prüfen Sie, ob der Server läuft"},
  });
#endif
#if TARIFUPDATE_HAVE_POSTGRES && TARIFUPDATE_HAVE_ODBC
  // Through ODBC and psqlODBC alike.
  cases.insert(cases.end(), {
      {"a wrong password through ODBC",
       [&] {
         serverDatabaseFor(test::PgCluster::kPasswordUser);
         test::WriteFile(quintaro(),
                         "odbc:" + test::OdbcConnectionOf(test::ConnectionOf(quintaro()) + " password=Falsch") + "\n");
       },
       "Der Datenbankserver hat die Anmeldung für " + path + " abgelehnt.",
       "Bitte prüfen Sie Benutzer und Kennwort in der Verbindungsdatei"},
      {"no password through ODBC",
       [&] {
         serverDatabaseFor(test::PgCluster::kPasswordUser);
         test::WriteFile(quintaro(), "odbc:" + test::OdbcConnectionOf(test::ConnectionOf(quintaro())) + "\n");
       },
       "Der Datenbankserver hat die Anmeldung für " + path + " abgelehnt.",
       "Bitte prüfen Sie Benutzer und Kennwort in der Verbindungsdatei"},
      {"an unreachable server through ODBC",
       [&] {
         test::WriteFile(quintaro(), "odbc:Driver={PostgreSQL Unicode};Servername=" + (temp_ / "kein-server") +
                                         ";Database=praxis;Username=praxis\n");
       },
       "Der Datenbankserver für " + path + " ist nicht erreichbar.", "Bitte prüfen Sie, ob der Server läuft"},
  });
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.arrange();
    const std::string before = test::ReadFile(quintaro());
    for (const bool unattended : {false, true}) {
      test::Exec(bolu(), "DELETE FROM Tarife WHERE KassePreis = 12.5");
      fs::remove(temp_ / "W/Quintaro/tarifupdate.log");
      // OK to the box, then Yes and OK for the second database.
      const test::RunOutcome outcome = unattended ? run({"--console", "--yes"}) : run({"--console"}, "o\nj\no\n");
      EXPECT_EQ(outcome.status, unattended ? 3 : 0) << outcome.out;
      const size_t box = outcome.out.find("[Stopp] Tarifupdate\n" + c.cause + "\n");
      ASSERT_NE(box, std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("\n\n" + c.advice, box), std::string::npos) << outcome.out;
      EXPECT_EQ(test::Occurrences(outcome.out, "[Stopp] Tarifupdate\n"), 1) << outcome.out;
      EXPECT_EQ(outcome.out.find(kPrompt), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("Möchten Sie die Tarife tarif.txt in die Datenbank " + path), std::string::npos);
      if (unattended) {
        EXPECT_EQ(outcome.err, "tarifupdate: nicht eingespielt in " + path + ": tarif.txt (" + c.cause + ")\n");
      }
      EXPECT_EQ(imported(bolu()), "1") << "the run went on";
      EXPECT_EQ(test::ReadFile(quintaro()), before);
      // The database left out has its block beside it, with the cause.
      const std::string log = test::ReadFile(temp_ / "W/Quintaro/tarifupdate.log");
      EXPECT_NE(log.find("\r\nDatenbank: " + path + "\r\nDatei: tarif.txt\r\n  Ergebnis: nicht geöffnet: " + c.cause +
                         "\r\n"),
                std::string::npos)
          << log;
    }
    fs::permissions(quintaro(), fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace tu
