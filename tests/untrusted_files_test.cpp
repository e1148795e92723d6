// Files on the practice's share are data, through the program as a black
// box: a tariff file that is a symbolic link is not read, a connection file
// that shows its password to others is warned about, and one saved with a
// byte-order mark opens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

const std::string kYear = std::to_string(Today().year);
const std::string kTariff = "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n";
const char* kRows =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
    "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');";

class UntrustedFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(temp_ / "cwd"); }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  test::RunOutcome run() const {
    return test::RunToEnd({"--console", "--yes", "--report", elsewhere_ / "bericht.json"},
                          {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, "", temp_ / "cwd");
  }
  std::string report() const { return test::ReadFile(elsewhere_ / "bericht.json"); }
  std::string imported() const {
    return test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5");
  }

  test::TempDir temp_;
  test::TempDir elsewhere_;
};

// tarif1.txt is a link to a file outside the share; tarif2.txt is a
// regular file. The link is named in the log and never read.
TEST_F(UntrustedFiles, ATariffFileThatIsALinkIsNotRead) {
  test::CreatePracticeDatabase(database(), kRows);
  test::WriteFile(elsewhere_ / "geheim.txt", kTariff + "PGPASSWORD=Sehr-Geheim\r\n");
  fs::create_directories(temp_ / "W/Quintaro/Updates");
  fs::create_symlink(elsewhere_ / "geheim.txt", temp_ / "W/Quintaro/Updates/tarif1.txt");
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif2.txt", kTariff);
  const test::RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_NE(outcome.out.find("Die Datei tarif1.txt ist eine symbolische Verknüpfung und wird nicht gelesen.\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("Möchten Sie die Tarife tarif1.txt"), std::string::npos) << outcome.out;
  EXPECT_EQ(test::Occurrences(outcome.out, "Fertig!"), 1);
  EXPECT_EQ(imported(), "1");
  for (const std::string& output : {outcome.out, outcome.err, report()})
    EXPECT_EQ(output.find("Sehr-Geheim"), std::string::npos) << output;
}

#if TARIFUPDATE_HAVE_POSTGRES
using test::PgCluster;

// The connection file names the role that logs in with a password, and
// holds it: readable by others it is warned about on stderr, in the log
// and in the report, and it opens all the same; readable by its owner
// alone it is not. A byte-order mark before it changes nothing.
TEST_F(UntrustedFiles, AConnectionFileThatShowsItsPasswordIsWarnedAboutAndOpens) {
  test::CreatePracticeDatabase(database(), kRows, test::Engine::postgres);
  test::TestServer().exec(std::string("GRANT ") + PgCluster::kUser + " TO " + PgCluster::kPasswordUser);
  std::string conninfo = test::ConnectionOf(database());
  conninfo.replace(conninfo.find("user=") + 5, std::string(PgCluster::kUser).size(), PgCluster::kPasswordUser);
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", kTariff);
  const std::string warning =
      "Die Verbindungsdatei W:\\Quintaro\\Quintaro.mdb enthält ein Kennwort und ist für andere lesbar. Bitte legen "
      "Sie das Kennwort in eine Kennwortdatei (~/.pgpass) oder machen Sie die Datei mit chmod 600 nur für ihren "
      "Besitzer lesbar.";
  struct Case {
    std::string label;
    std::string text;
    fs::perms mode;
    bool warned;
  };
  const std::string withPassword = conninfo + " password=" + PgCluster::kPassword + "\n";
  std::vector<Case> cases = {
      {"readable by others", "# Praxisserver\n" + withPassword, fs::perms(0644), true},
      {"readable by the group", withPassword, fs::perms(0640), true},
      {"its owner's alone", withPassword, fs::perms(0600), false},
      {"with a byte-order mark", "\xEF\xBB\xBF" + withPassword, fs::perms(0600), false},
  };
#if TARIFUPDATE_HAVE_ODBC
  // The same server through ODBC: a Pwd= in an odbc: connection file.
  const std::string odbcWithPassword = "odbc:" + test::OdbcConnectionOf(conninfo) + ";Pwd=" + PgCluster::kPassword + "\n";
  cases.insert(cases.end(), {
      {"ODBC, readable by others", odbcWithPassword, fs::perms(0644), true},
      {"ODBC, its owner's alone", odbcWithPassword, fs::perms(0600), false},
  });
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::WriteFile(database(), c.text);
    fs::permissions(database(), c.mode);
    const test::RunOutcome outcome = run();
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_NE(outcome.out.find("Fertig!"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Warnung: " + warning + "\n") != std::string::npos, c.warned) << outcome.out;
    EXPECT_EQ(outcome.err.find("Warnung: " + warning + "\n") != std::string::npos, c.warned) << outcome.err;
    EXPECT_EQ(report().find("\"passwordReadable\"") != std::string::npos, c.warned) << report();
    // The question counts it as the report does.
    EXPECT_EQ(outcome.out.find("Achtung: 1 Auffälligkeit in dieser Datei:\n" + warning + "\n") != std::string::npos,
              c.warned)
        << outcome.out;
    EXPECT_NE(report().find(std::string("\"warningCount\": ") + (c.warned ? "1" : "0")), std::string::npos);
    for (const std::string& output : {outcome.out, outcome.err, report()})
      EXPECT_EQ(output.find(PgCluster::kPassword), std::string::npos) << output;
  }
  EXPECT_EQ(imported(), "1");
}
#endif

}  // namespace
}  // namespace tu
