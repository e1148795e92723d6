// The program as a black box: command line, console protocol, exit status
// and the databases it leaves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/dates.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

using test::RunToEnd;

class ProgramTest : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(temp_ / "W/Quintaro/Quintaro.mdb",
                                 "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
                                 "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');",
                                 GetParam());
    std::filesystem::create_directories(temp_.path() / "cwd");
  }
  test::RunOutcome run(const std::vector<std::string>& args, const std::string& input) {
    return RunToEnd(args, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"}, input, temp_ / "cwd");
  }
  void writeTariffFile(const std::string& amount) {
    const std::string year = std::to_string(Today().year);
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt",
                    "DATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT\tAA\r\n7\t" + amount + "\r\n");
  }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string confirmation() const {
    return "[Frage] Tarifupdate\n"
           "Möchten Sie die Tarife tarif.txt in die Datenbank W:\\Quintaro\\Quintaro.mdb einspielen)?\n"
           "[J]a / [N]ein: \n";
  }
  // The summary's line of a file the user declined.
  std::string declined() const { return "W:\\Quintaro\\Quintaro.mdb: tarif.txt nicht eingespielt (Antwort Nein)\n"; }

  test::TempDir temp_;
};

TEST_P(ProgramTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStart;
    std::string errStart;
  };
  const Case cases[] = {
      {{"--version"}, 0, "tarifupdate 1.0.0\n", ""},
      {{"--help"}, 0, "Aufruf: tarifupdate", ""},
      {{"--bogus"}, 2, "", "tarifupdate: unbekannte Option '--bogus'"},
      {{"extra"}, 2, "", "tarifupdate: unbekannte Option 'extra'"},
      {{"--report"}, 2, "", "tarifupdate: --report braucht einen Dateinamen, der auf .html oder .json endet"},
      {{"--report", "bericht.txt"}, 2, "", "tarifupdate: --report braucht einen Dateinamen"},
  };
  for (const Case& c : cases) {
    auto result = run(c.args, "");
    EXPECT_EQ(result.status, c.status) << c.args[0];
    EXPECT_EQ(result.out.rfind(c.outStart, 0), 0u) << result.out;
    EXPECT_EQ(result.err.rfind(c.errStart, 0), 0u) << result.err;
  }
}

TEST_P(ProgramTest, HelpNamesTheTrialRunTheReportAndEveryExitStatus) {
  const auto result = run({"--help"}, "");
  for (const char* text : {"--dry-run", "--report DATEI", "Exit-Status: 0 normal beendet, 1 Fehler",
                           "2 falscher Aufruf, 3 mit --yes nicht alles eingespielt"})
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
}

TEST_P(ProgramTest, ConsoleRunAsksLogsAndImports) {
  writeTariffFile("12,50 €");
  auto result = run({"--console"}, "ja\nok\n");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string year = std::to_string(Today().year);
  const std::string datum = "DATUM\t1.1." + year + "\t31.12." + year + "\n";
  EXPECT_EQ(result.out, confirmation() + datum + datum + "GESAMT\tAA\n7\t12,50 €\n007 001 12.5000\n" +
                            "[Info] Tarifupdate\nFertig!\n[O]K: \n" +
                            "W:\\Quintaro\\Quintaro.mdb: tarif.txt gespeichert (Tarife neu: 1, Tarife geändert: 0, "
                            "Behandlungen neu bewertet: 0)\n");
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5"), "1");
}

TEST_P(ProgramTest, ADisplayWithoutServerFallsBackToTheConsole) {
  if (std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM")) GTEST_SKIP() << "a display is configured";
  writeTariffFile("12,50 €");
  auto result = RunToEnd({}, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS", "DISPLAY=:4711"}, "",
                           temp_ / "cwd");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, confirmation() + declined());
}

TEST_P(ProgramTest, EndOfInputAnswersNoAndChangesNothing) {
  writeTariffFile("12,50 €");
  const auto before = test::DumpDatabase(database());
  auto result = run({"--console"}, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, confirmation() + declined());
  EXPECT_EQ(test::DumpDatabase(database()), before);
}

TEST_P(ProgramTest, UnattendedRunNeedsNoInput) {
  writeTariffFile("12,50 €");
  auto result = run({"--console", "--yes"}, "n\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife"), "2");
}

TEST_P(ProgramTest, AnErrorEndsWithTheReportStatusOneAndAnUnchangedDatabase) {
  writeTariffFile("12,5x €");
  const auto before = test::DumpDatabase(database());
  auto result = run({"--console", "--yes"}, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("[Stopp] Tarifupdate\nLaufzeitfehler 13: Typen unverträglich"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("tarif.txt"), std::string::npos);
  EXPECT_EQ(test::DumpDatabase(database()), before);
}

// A point typed for the comma makes 8.50 € read as 850 €, and an amount
// without "€" is schilling: the question names both before anything is
// stored.
class WarningQuestionTest : public ProgramTest {
 protected:
  void SetUp() override {
    const std::string year = std::to_string(Today().year);
    test::CreatePracticeDatabase(database(),
                                 "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB'), (3, 'CC');"
                                 "INSERT INTO Patienten (PatientNr, Name, KasseNr, FlagGelöscht) VALUES (1, 'A', 1, 0);"
                                 "INSERT INTO Behandlungen (PatientNr, KasseNr, LeistungNr, LeistungsArt, Datum,"
                                 " GesamtPreis, KassenPreis, PrivatAufschlag, DoppelterTarif, AbzurechnenKasse,"
                                 " AbgerechnetKasse, FlagGelöscht, Währung) VALUES (1, 1, 84, 0, '" +
                                     year + "-02-03', 7.00, 7.00, 0, 0, 1, 0, 0, 'EUR');",
                                 GetParam());
    std::filesystem::create_directories(temp_.path() / "cwd");
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", "DATUM\t1.1." + year + "\t31.12." + year +
                                                                "\r\nGESAMT\tAA\tBB\tCC\r\n84\t8.50 €\t8,50\t1,00 €\r\n");
  }
  static constexpr const char* kWarning =
      "Zeile 3: Der Betrag „8.50 €“ wird als 850,00 € gelesen, denn der Punkt trennt Tausender; gemeint ist wohl "
      "„8,50 €“.";
  std::string question() const {
    return "[Frage] Tarifupdate\n"
           "Möchten Sie die Tarife tarif.txt in die Datenbank W:\\Quintaro\\Quintaro.mdb einspielen)?\n"
           "\n"
           "Achtung: 2 Auffälligkeiten in dieser Datei:\n" +
           std::string(kWarning) +
           "\nZeile 3: Der Betrag „8,50“ hat kein €-Zeichen und wird als Schilling gelesen: 0,6177 €.\n"
           "\n"
           "Bitte prüfen Sie die Datei; mit Nein wird sie nicht eingespielt.\n"
           "[J]a / [N]ein: ";
  }
  std::string priceOfAA() const {
    return test::QueryValue(database(), "SELECT KassePreis FROM Tarife WHERE KasseNr = 1 AND LeistungNr = 84");
  }
  std::string treatment() const {
    return test::QueryValue(database(), "SELECT GesamtPreis FROM Behandlungen WHERE LeistungNr = 84");
  }
};

TEST_P(WarningQuestionTest, NeinLeavesTheDatabaseAsItWas) {
  const auto before = test::DumpDatabase(database());
  const auto result = run({"--console"}, "nein\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, result.out.find("[J]a / [N]ein: ") + 15), question());
  EXPECT_EQ(test::DumpDatabase(database()), before);
}

// The console has no default button: an empty answer asks again, and only
// Ja stores the file; the summary says that it was stored with warnings.
TEST_P(WarningQuestionTest, JaStoresTheFileAsItReadsIt) {
  const auto result = run({"--console"}, "\nja\nok\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind(question() + "\n[J]a / [N]ein: \n", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("\nW:\\Quintaro\\Quintaro.mdb: tarif.txt gespeichert – mit 2 Auffälligkeiten (Tarife neu: 3"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(priceOfAA(), "850");
  EXPECT_EQ(treatment(), "850");
}

TEST_P(WarningQuestionTest, UnattendedItStoresAndStderrHasTheWarning) {
  const auto result = run({"--console", "--yes"}, "");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind(question() + "Ja\n", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("tarif.txt gespeichert – mit 2 Auffälligkeiten ("), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("Warnung: W:\\Quintaro\\Quintaro.mdb, tarif.txt, " + std::string(kWarning) + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(priceOfAA(), "850");
}

INSTANTIATE_ON_ENGINES(ProgramTest);
INSTANTIATE_ON_ENGINES(WarningQuestionTest);

}  // namespace
}  // namespace tu
