// The ODBC engine on its own: the database system the driver names picks
// the dialect (anything but Access and PostgreSQL is refused), passwords of
// an ODBC connection string or of its DSN appear in no message and no
// trace, and an Access file opens through the Access driver, exclusively,
// with its path braced.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/database.h"
#if TARIFUPDATE_HAVE_POSTGRES
#include "tests/server/pg_cluster.h"
#endif
#include "tests/program_run.h"
#include "tests/test_support.h"

#if TARIFUPDATE_HAVE_ODBC

namespace tu::db {
namespace {

using namespace std::chrono_literals;
using test::ErrorOf;
#if TARIFUPDATE_HAVE_POSTGRES
using test::PgCluster;
using test::TestServer;
#endif

// The first bytes of an Access database: a page of zeros with the Jet
// header at byte 4.
std::string AccessFile() {
  std::string bytes(4096, '\0');
  bytes.replace(0, 4, std::string("\0\1\0\0", 4));
  bytes.replace(4, 15, "Standard Jet DB");
  return bytes;
}

TEST(OdbcDatabase, ADatabaseSystemOtherThanAccessOrPostgresqlIsRefusedByName) {
  test::TempDir dir;
  test::WriteFile(dir / "recorder/schema.txt", "");
  setenv("TARIFUPDATE_RECORDER", (dir / "recorder").c_str(), 1);
  setenv("TARIFUPDATE_RECORDER_DBMS", "Oracle", 1);
  test::WriteFile(dir / "Quintaro.mdb", "odbc:Driver={Tarifupdate Recorder}\n");
  const Error error = ErrorOf([&] { Database::Open(dir / "Quintaro.mdb"); });
  unsetenv("TARIFUPDATE_RECORDER_DBMS");
  unsetenv("TARIFUPDATE_RECORDER");
  EXPECT_EQ(error.number(), kDatabaseCantOpen);
  EXPECT_EQ(error.kind(), ErrorKind::kNone);
  EXPECT_EQ(error.description(),
            "Das Datenbanksystem Oracle wird über ODBC nicht unterstützt; unterstützt sind Microsoft Access und "
            "PostgreSQL (" + (dir / "Quintaro.mdb") + ")");
}

#if TARIFUPDATE_HAVE_POSTGRES
TEST(OdbcDatabase, APasswordAppearsInNoMessageAndNoTrace) {
  test::TempDir dir;
  const std::string practice = dir / "practice.mdb";
  test::CreatePracticeDatabase(practice);
  PgCluster& server = TestServer();
  const std::string conninfo = test::ConnectionOf((test::MoveToServer(practice), practice));
  const std::string database = test::DatabaseOf(conninfo);
  const std::string password = PgCluster::kPassword, wrong = "Falsch-" + password + "-7";
  const std::string odbc = "Driver={PostgreSQL Unicode};Servername=" + server.host() + ";Database=" + database;
  const std::string user = std::string(";Username=") + PgCluster::kPasswordUser;
  const std::string odbcIni = std::getenv("ODBCINI");
  // Two DSNs with the password, the right one and a wrong one (the driver
  // manager reads odbc.ini once).
  const auto dsn = [&](const std::string& name, const std::string& secret) {
    return "[" + name + "]\nDriver = PostgreSQL Unicode\nServername = " + server.host() + "\nDatabase = " + database +
           "\nUsername = " + PgCluster::kPasswordUser + "\nPassword = " + secret + "\n";
  };
  test::WriteFile(odbcIni, dsn("Praxis", password) + dsn("Falsch", wrong));
  struct Case {
    std::string label, connectionString;
    int error;  // of the open; 0: opens, and a statement the role may not run fails
  };
  const std::vector<Case> cases = {
      {"Pwd=", odbc + user + ";Pwd=" + password, 0},
      {"PWD= braced", odbc + user + ";PWD={" + password + "}", 0},
      {"in the DSN", "DSN=Praxis", 0},
      {"wrong", odbc + user + ";pwd=" + wrong, kDatabaseCantOpen},
      {"wrong in the DSN", "DSN=Falsch", kDatabaseCantOpen},
      {"none", odbc + user, kDatabaseCantOpen},
      // The server names the role that it does not know.
      {"also the role's name", odbc + ";Username=" + password + ";Password=" + password, kDatabaseCantOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = dir / "kennwort.mdb";
    test::WriteFile(file, "odbc:" + c.connectionString + "\n");
    const test::AttemptWithoutRights attempt = test::OpenWithoutRights(file, dir / "kennwort.trace");
    EXPECT_EQ(attempt.error.number(), c.error) << attempt.error.description();
    EXPECT_FALSE(attempt.messages.empty());
    EXPECT_EQ(attempt.messages.find(password), std::string::npos) << attempt.messages;
  }
  test::WriteFile(odbcIni, "");
}
#endif

// An Access file on drive W: opens through the driver that the driver
// manager knows as Access's (here the recorder), with Exclusive=1 and its
// path braced: a ";" in a folder's name adds no attribute. The import runs
// through it, and the file itself is not touched.
TEST(OdbcDatabase, AnAccessFileOpensThroughTheAccessDriverExclusively) {
  test::TempDir dir;
  const std::string root = dir / "Praxis;Exclusive=0}";
  const std::string path = root + "/Quintaro/Quintaro.mdb";
  test::WriteFile(path, AccessFile());
  test::WriteFile(root + "/Quintaro/Updates/tarif.txt", "DATUM\t1.1.2001\t31.12.2001\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
  // Kassen, and the list of stored files that the import keeps, as the
  // catalog shows them once the import has made it.
  test::WriteFile(dir / "recorder/schema.txt",
                  "table|Kassen|KasseNr|SMALLINT\ntable|Kassen|Kuerzel|VARCHAR\ntable|Tarifupdate|Nr|INTEGER\n"
                  "table|Tarifupdate|Datei|VARCHAR\ntable|Tarifupdate|Eingespielt|VARCHAR\n"
                  "table|Tarifupdate|Rechner|VARCHAR\ntable|Tarifupdate|Ab|VARCHAR\ntable|Tarifupdate|Bis|VARCHAR\n"
                  "table|Tarifupdate|Leistungen|VARCHAR\ntable|Tarifupdate|Zurueckgenommen|VARCHAR\n");
  test::WriteFile(dir / "drivers/odbcinst.ini", std::string("[Microsoft Access Driver (*.mdb, *.accdb)]\nDriver=") +
                                                    TARIFUPDATE_RECORDING_DRIVER + "\n");
  std::filesystem::create_directories(dir / "cwd");
  const test::RunOutcome outcome = test::RunToEnd(
      {"--console", "--yes"},
      {"TARIFUPDATE_DRIVE_W=" + root, "COMPUTERNAME=PRAXIS", "ODBCSYSINI=" + (dir / "drivers"),
       "TARIFUPDATE_RECORDER=" + (dir / "recorder")},
      "", dir / "cwd", 60s);
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("Fertig!"), std::string::npos) << outcome.out;
  const std::string record = test::ReadFile(dir / "recorder/record.txt");
  EXPECT_EQ(record.substr(0, record.find('\n')),
            "connect Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ={" + root.substr(0, root.size() - 1) +
                "}}/Quintaro/Quintaro.mdb};Exclusive=1");
  EXPECT_EQ(test::ReadFile(path), AccessFile());
}

// Where no Access driver is installed, an Access file gets a box that names
// the cause, never the close-the-program prompt; with --yes there are no
// retries, the database is left out (status 3), the run goes on with the
// next database, and the file is unchanged to the byte.
TEST(OdbcDatabase, AnAccessFileWithoutItsDriverIsLeftOutWithItsCause) {
  test::TempDir dir;
  const std::string access = dir / "W/Quintaro/Quintaro.mdb";
  test::WriteFile(access, AccessFile());
  const std::string tariff = "DATUM\t1.1.2001\t31.12.2001\r\nGESAMT\tAA\r\n7\t12,50 €\r\n";
  test::WriteFile(dir / "W/Quintaro/Updates/tarif.txt", tariff);
  test::CreatePracticeDatabase(dir / "W/QuintaroBOLU/QuintaroBOLU.mdb");
  test::WriteFile(dir / "W/QuintaroBOLU/Updates/tarif.txt", tariff);
  std::filesystem::create_directories(dir / "cwd");
  test::WriteFile(dir / "drivers/odbcinst.ini", "[PostgreSQL Unicode]\nDriver=" TARIFUPDATE_PSQLODBC "\n");
  const test::RunOutcome outcome =
      test::RunToEnd({"--console", "--yes"},
                     {"TARIFUPDATE_DRIVE_W=" + (dir / "W"), "COMPUTERNAME=PRAXIS", "ODBCSYSINI=" + (dir / "drivers")},
                     "", dir / "cwd", 60s);
  EXPECT_EQ(outcome.status, 3) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("[Stopp] Tarifupdate\nDie Datei W:\\Quintaro\\Quintaro.mdb ist eine Access-Datenbank.\n"
                             "Die Datenbank kann nicht geöffnet werden: Auf diesem Rechner ist kein ODBC-Treiber für "
                             "Access installiert (" + access + ")\n\nAccess-Datenbanken öffnet die Windows-Ausgabe "
                             "des Programms."),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("Bitte schließen Sie Quintaro"), std::string::npos) << outcome.out;
  EXPECT_EQ(test::Occurrences(outcome.out, "Fertig!"), 1) << outcome.out;  // QuintaroBOLU
  EXPECT_NE(outcome.err.find("tarifupdate: nicht eingespielt in W:\\Quintaro\\Quintaro.mdb: tarif.txt (Die "
                             "Datei W:\\Quintaro\\Quintaro.mdb ist eine Access-Datenbank.)"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(test::ReadFile(access), AccessFile());
}

}  // namespace
}  // namespace tu::db

#endif
