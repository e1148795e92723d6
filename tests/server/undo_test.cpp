// The way back: a file stored by the program and then taken back with
// --undo leaves the practice tables as a run answered Nein would, on every
// engine; a row changed since makes the undo refuse and change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/dates.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/server/pg_cluster.h"
#include "tests/test_support.h"
#include "tools/practice_copy.h"

namespace tu {
namespace {

std::string Year(int offset = 0) { return std::to_string(Today().year + offset); }

// The whole year, for a period that holds today.
std::string ThisYear() { return "DATUM\t1.1." + Year() + "\t31.12." + Year() + "\r\n"; }

// Kassen, tariffs with schilling surcharges, treatments of this year
// (unbilled, billed, flagged deleted, service 84 from last autumn), and what
// the preparation removes.
std::string PracticeRows() {
  const std::string y = Year(), last = Year(-1);
  return "INSERT INTO Kassen VALUES (1, 'AA', 'Kasse A', 0), (2, 'BB', 'Kasse B', 1), (3, 'CC', 'Kasse C', 0);"
         "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 13.7603, 0, 'ATS'), (2, 7, '" + y +
         "-01-01', 11, 1, 2, 1, 'EUR'), (3, 8, NULL, 5, 0, 27.5206, 0, NULL), (1, 84, '" + last +
         "-01-01', 30, 0, 0, 0, 'EUR');"
         "INSERT INTO Behandlungen (BehandlungNr, PatientNr, KasseNr, LeistungNr, Datum, GesamtPreis, KassenPreis,"
         " PrivatAufschlag, DoppelterTarif, AbgerechnetKasse, FlagGelöscht, Währung) VALUES"
         " (1, 1, 1, 7, '" + y + "-03-01', 10, 10, 0, 0, 0, 0, 'ATS'),"
         " (2, 1, 2, 7, '" + y + "-04-01', 11, 10, 1, 1, 0, 0, 'EUR'),"
         " (3, 2, 1, 7, '" + y + "-05-01', 10, 10, 0, 0, 1, 0, 'EUR'),"
         " (4, 2, 3, 8, '" + y + "-06-01', 5, 5, 0, 0, 0, 0, NULL),"
         " (5, 2, 1, 84, '" + last + "-11-15', 30, 30, 0, 0, 0, 0, 'EUR'),"
         " (6, 3, 1, 7, '" + y + "-02-01', 10, 10, 0, 0, 0, 1, 'EUR');"
         "INSERT INTO Einstellungen VALUES ('Laufnummer', '17'), ('Praxis', 'Dr. Muster');"
         "INSERT INTO Patienten VALUES (1, 'Meier', 1, 0), (2, 'Huber', 2, 0), (3, 'Alt', 1, 1);"
         "INSERT INTO Wartezimmer VALUES (1, '" + y + "-03-01 10:15', 1), (2, '" + y + "-03-01 10:30', 0);";
}

class Undo : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    freshDatabase();
    std::filesystem::create_directories(temp_.path() / "cwd");
  }
  void TearDown() override { dropDatabase(); }
  // The practice of PracticeRows, again from the start.
  void freshDatabase() {
    dropDatabase();
    test::CreatePracticeDatabase(database(), PracticeRows(), GetParam());
  }
  void dropDatabase() {
    if (!std::filesystem::exists(database())) return;
    if (const std::string conninfo = test::ConnectionOf(database()); !conninfo.empty())
      test::TestServer().exec("DROP DATABASE " + test::DatabaseOf(conninfo) + " WITH (FORCE)");
    std::filesystem::remove(database());
  }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  void writeFile(const std::string& name, const std::string& text) {
    test::WriteFile(temp_ / ("W/Quintaro/Updates/" + name), text);
  }
  void removeFile(const std::string& name) { std::filesystem::remove(temp_ / ("W/Quintaro/Updates/" + name)); }
  test::RunOutcome run(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all = {"--console"};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunToEnd(all, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, input,
                          temp_ / "cwd");
  }
  // The rows of the practice program's own tables, the program's own left out.
  std::vector<std::string> practiceRows() const {
    const std::string conninfo = test::ConnectionOf(database());
    std::vector<std::string> rows;
    for (const std::string& row : conninfo.empty() ? tools::SqliteRows(test::SqliteFileOf(database())) : tools::ServerRows(conninfo)) {
      if (row.rfind("TARIFUPDATE", 0) != 0) rows.push_back(row);
    }
    return rows;
  }
  // The tables the program keeps of its files.
  std::vector<std::string> ownTables() const {
    const std::string conninfo = test::ConnectionOf(database());
    std::vector<std::string> tables;
    for (const std::string& row : conninfo.empty() ? tools::SqliteRows(test::SqliteFileOf(database())) : tools::ServerRows(conninfo)) {
      if (row.rfind("TARIFUPDATE", 0) == 0 && row.find(": ") == std::string::npos)
        tables.push_back(row.substr(0, row.find(' ')));
    }
    return tables;
  }

  test::TempDir temp_;
};

// Each file is stored with --yes and taken back with --undo --yes: the
// practice tables are as before it, row for row, and the program's own
// tables of the file are gone.
TEST_P(Undo, TakesBackEachKindOfFile) {
  struct Case {
    const char* what;
    std::string file;
  };
  const std::string y = Year();
  const Case cases[] = {
      {"plain file", ThisYear() + "GESAMT\tAA\tBB\r\n7\t12,50 €\t13,40 €\r\n"},
      {"MISCH and GESAMT groups", ThisYear() + "MISCH\tAA\t\tBB\r\n7\t40,00 €\t10,00 €\t30 €\t5 €\r\n"
                                               "GESAMT\tCC\r\n8\t9,90 €\r\n"},
      {"Kasse 0", ThisYear() + "GESAMT\tZZ\r\n7\t20 €\r\n"},
      {"service 84", "DATUM\t1.1." + y + "\t31.12." + y + "\r\nGESAMT\tAA\r\n84\t35 €\r\n"},
      {"schilling surcharges outside today's period", "DATUM\t1.1.2010\t31.12.2010\r\nGESAMT\tAA\tCC\r\n7\t1 €\t1 €\r\n8\t1 €\t1 €\r\n"},
  };
  // Kasse 0 stands for every Kasse when a group names it.
  test::Exec(database(), "INSERT INTO Kassen VALUES (0, 'ZZ', 'Alle', FALSE)");
  const std::vector<std::string> before = practiceRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("tarif.txt", c.file);
    const test::RunOutcome stored = run({"--yes"});
    ASSERT_EQ(stored.status, 0) << stored.out << stored.err;
    ASSERT_NE(practiceRows(), before) << "the file changed nothing to take back";

    const test::RunOutcome undone = run({"--undo", "--yes"});
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    EXPECT_EQ(undone.out.rfind("Rücknahme: der letzte Import wird zurückgenommen\n", 0), 0u) << undone.out;
    EXPECT_NE(undone.out.find("Möchten Sie das Einspielen von tarif.txt vom "), std::string::npos) << undone.out;
    EXPECT_NE(undone.out.find("(Rechner PRAXIS) in die Datenbank W:\\Quintaro\\Quintaro.mdb zurücknehmen?"),
              std::string::npos)
        << undone.out;
    EXPECT_NE(undone.out.find("W:\\Quintaro\\Quintaro.mdb: tarif.txt zurückgenommen"), std::string::npos)
        << undone.out;
    EXPECT_EQ(practiceRows(), before);
    EXPECT_EQ(ownTables(), std::vector<std::string>{"TARIFUPDATE"});
  }
  // Nothing is left to take back: the run says so and changes nothing.
  const test::RunOutcome nothing = run({"--undo", "--yes"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_NE(nothing.out.find("In der Datenbank W:\\Quintaro\\Quintaro.mdb ist keine eingespielte Datei "
                             "gespeichert, die zurückgenommen werden kann."),
            std::string::npos)
      << nothing.out;
  EXPECT_EQ(practiceRows(), before);
}

// Two files of one run are taken back newest first, one per undo; Nein and
// a trial run change nothing.
TEST_P(Undo, TakesBackTwoFilesNewestFirst) {
  const std::string first = ThisYear() + "GESAMT\tAA\r\n7\t12,50 €\r\n";
  const std::string second = ThisYear() + "GESAMT\tAA\tBB\r\n7\t14 €\t15 €\r\n";
  const std::vector<std::string> before = practiceRows();
  writeFile("tarif1.txt", first);
  ASSERT_EQ(run({"--yes"}).status, 0);
  const std::vector<std::string> afterFirst = practiceRows();
  freshDatabase();  // the same practice, now with both files in one run
  writeFile("tarif2.txt", second);
  ASSERT_EQ(run({"--yes"}).status, 0);
  const std::vector<std::string> afterBoth = practiceRows();
  ASSERT_NE(afterBoth, afterFirst);

  EXPECT_EQ(run({"--undo"}, "n\n").status, 0);
  EXPECT_EQ(practiceRows(), afterBoth);
  const test::RunOutcome tried = run({"--undo", "--dry-run", "--yes"});
  EXPECT_EQ(tried.status, 0) << tried.out << tried.err;
  EXPECT_EQ(practiceRows(), afterBoth);

  const test::RunOutcome newest = run({"--undo"}, "j\n");
  EXPECT_EQ(newest.status, 0) << newest.out << newest.err;
  EXPECT_NE(newest.out.find("Einspielen von tarif2.txt"), std::string::npos) << newest.out;
  EXPECT_EQ(practiceRows(), afterFirst);
  const test::RunOutcome older = run({"--undo", "--yes"});
  EXPECT_NE(older.out.find("Einspielen von tarif1.txt"), std::string::npos) << older.out;
  EXPECT_EQ(practiceRows(), before);
}

// A row the undo would put back that changed since: the undo refuses,
// names the file and the row, leaves the database as it is and, with
// --yes, ends with status 3 and names the row on stderr.
TEST_P(Undo, RefusesWhenARowChangedSince) {
  struct Case {
    const char* what;
    const char* change;
    const char* named;
  };
  const Case cases[] = {
      {"treatment billed", "UPDATE Behandlungen SET AbgerechnetKasse=TRUE WHERE BehandlungNr=1",
       "Behandlungen BehandlungNr 1 (geändert)"},
      {"treatment edited", "UPDATE Behandlungen SET GesamtPreis=99 WHERE BehandlungNr=2",
       "Behandlungen BehandlungNr 2 (geändert)"},
      {"treatment deleted", "DELETE FROM Behandlungen WHERE BehandlungNr=1",
       "Behandlungen BehandlungNr 1 (geändert oder gelöscht)"},
      {"tariff edited", "UPDATE Tarife SET KassePreis=1 WHERE KasseNr=2 AND LeistungNr=7",
       "Tarife KasseNr 2, LeistungNr 7, GiltAb " },
      {"Kasse edited", "UPDATE Kassen SET Name='Neu' WHERE KasseNr=3", "Kassen KasseNr 3 (geändert)"},
      // What the preparation of any later import does first.
      {"another file stored after it", "DROP TABLE TarifeAlt; CREATE TABLE TarifeAlt AS SELECT * FROM Tarife",
       "TarifeAlt (seitdem ersetzt: nach dieser Datei wurde eine andere eingespielt)"},
      {"what the file kept gone", "DROP TABLE Tarifupdate1Tarife",
       "Tarifupdate1Tarife (fehlt: was die Datei gesichert hat, ist nicht mehr da)"},
      // A second row like one the file left in every column: Tarife has no
      // key, and only the count tells.
      {"tariff row doubled", "INSERT INTO Tarife SELECT * FROM Tarife WHERE KasseNr=3",
       "Tarife KasseNr 3, LeistungNr 8, GiltAb leer (neu oder geändert)"},
  };
  writeFile("tarif.txt", ThisYear() + "GESAMT\tAA\tBB\r\n7\t12,50 €\t13,40 €\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string named = c.named;
    freshDatabase();
    ASSERT_EQ(run({"--yes"}).status, 0);
    test::Exec(database(), c.change);
    const std::vector<std::string> changed = practiceRows();
    const test::RunOutcome refused = run({"--undo", "--yes"});
    EXPECT_EQ(refused.status, 3) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("Das Einspielen von tarif.txt vom "), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find(named), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find(std::string("tarifupdate: nicht zurückgenommen in W:\\Quintaro\\Quintaro.mdb: "
                                           "tarif.txt (seit dem Einspielen geändert: ") +
                               named),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find("zurücknehmen?"), std::string::npos) << "asked all the same";
    EXPECT_EQ(practiceRows(), changed);
  }
}

// A treatment recorded after the file does not stand in the way: it stays
// as it is, and the file's rows go back.
TEST_P(Undo, KeepsTreatmentsRecordedSince) {
  writeFile("tarif.txt", ThisYear() + "GESAMT\tAA\r\n7\t12,50 €\r\n");
  const std::vector<std::string> before = practiceRows();
  ASSERT_EQ(run({"--yes"}).status, 0);
  const std::string insert =
      "INSERT INTO Behandlungen (BehandlungNr, PatientNr, KasseNr, LeistungNr, Datum, GesamtPreis, KassenPreis,"
      " Währung) VALUES (7, 1, 1, 7, '" + Year() + "-07-01', 12.5, 12.5, 'EUR')";
  test::Exec(database(), insert);
  const test::RunOutcome undone = run({"--undo", "--yes"});
  EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
  test::CreatePracticeDatabase(temp_ / "expected.mdb", PracticeRows(), test::Engine::sqlite);
  test::Exec(temp_ / "expected.mdb", insert);
  std::vector<std::string> expected;
  for (const std::string& row : tools::SqliteRows(temp_ / "expected.mdb")) expected.push_back(row);
  EXPECT_EQ(practiceRows(), expected);
}

INSTANTIATE_ON_ENGINES(Undo);

}  // namespace
}  // namespace tu
