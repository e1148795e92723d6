// The run's record beside each database, through the program as a black
// box: one block per run that imports or tries a file, appended to
// tarifupdate.log in the database's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/german.h"
#include "base/sha256.h"
#include "import/change_report.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;

// The period in the test files comes from today's year, so their dates stay current without edits.
// Objects of one source file are initialised in the order they are defined, so this must stay
// above kGood and kBad, which are built from it.
const std::string kYear = std::to_string(Today().year);
const std::string kGood = "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n8\t1.50 €\r\n";
const std::string kBad = "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,5x €\r\n";

// Each test lays out a practice folder under temp_/W, runs the program as a process that sees this
// folder as drive W, and then reads the log from disk. The parameter picks the engine behind the
// database.
class RunLogTest : public ::testing::TestWithParam<test::Engine> {
 protected:
  // The existing tariff for 7 dates from 2005, so a first import of kGood counts two new tariffs
  // and none changed.
  void SetUp() override {
    test::CreatePracticeDatabase(database(),
                                 "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
                                 "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');",
                                 GetParam());
    // The working directory must exist before the program starts. A relative report path given to
    // the program ends up here too.
    fs::create_directories(temp_.path() / "cwd");
  }
  // The computer and user names are fixed because Head() expects them word for word. The input
  // stands in for what a user would type at the questions.
  test::RunOutcome run(const std::vector<std::string>& args, const std::string& input) {
    return test::RunToEnd(args, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS", "USER=anna"}, input,
                          temp_ / "cwd");
  }
  void writeTariffFile(const std::string& text) { test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", text); }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string log() const { return temp_ / "W/Quintaro/tarifupdate.log"; }
  // The head line and the file line of a block, up to the kind of run.
  static std::string Head(const std::string& kind) {
    // Date and time are matched by shape alone. A backslash is escaped for C++ and again for the
    // regular expression, so four of them match one in the log. The kind is inserted as it is and
    // must hold no special characters of a regular expression.
    return "=== \\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2} · Rechner PRAXIS · Benutzer anna · " + kind +
           "\r\nDatenbank: W:\\\\Quintaro\\\\Quintaro\\.mdb\r\n";
  }
  static std::string FileLine(const std::string& text) {
    // Size and hash are worked out from the text the test wrote, so the line must describe exactly
    // those bytes. size() counts bytes, not characters: a € takes three in UTF-8.
    return "Datei: tarif\\.txt \\(" + std::to_string(text.size()) + " Bytes, SHA-256 " + Sha256Hex(text) + "\\)\r\n";
  }

  // gtest builds a new fixture object for each test, so a log from one test is not seen by the
  // next.
  test::TempDir temp_;
};

TEST_P(RunLogTest, EachRunThatTriesAFileAppendsOneBlock) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string text;
    std::string block;  // a regular expression
  };
  const std::string warning =
      "  Warnungen: 1\r\n    Zeile 4: Der Betrag „1\\.50 €“ wird als 150,00 € gelesen, denn der Punkt trennt "
      "Tausender; gemeint ist wohl „1,50 €“\\.\r\n";
  const Case cases[] = {
      {"stored", {"--console"}, "j\n\n", kGood,
       Head("echter Lauf") + FileLine(kGood) + "  Ergebnis: gespeichert – mit 1 Auffälligkeit\r\n"
           "  Tarife neu: 2, Tarife geändert: 0, Behandlungen neu bewertet: 0\r\n" + warning + "\r\n"},
      {"declined", {"--console"}, "n\n", kGood,
       Head("echter Lauf") + FileLine(kGood) + "  Ergebnis: nicht eingespielt \\(Antwort Nein\\)\r\n" + warning +
           "\r\n"},
      {"failed", {"--console", "--yes"}, "", kBad,
       Head("echter Lauf") + FileLine(kBad) + "  Ergebnis: zurückgenommen: Laufzeitfehler 13: .*\r\n"
           "  Warnungen: 0\r\n"
           "  Fehler: Laufzeitfehler 13: Typen unverträglich \\(tarif\\.txt, Zeile 3: \"12,5x €\"\\)\r\n"
           "  in Zeile 3\r\n\r\n"},
      // After the stored run: the same rows again.
      {"tried", {"--console", "--yes", "--dry-run"}, "", kGood,
       Head("Probelauf, nichts gespeichert") + FileLine(kGood) + "  Ergebnis: zurückgenommen \\(Probelauf\\) – mit 1 Auffälligkeit\r\n"
           "  Tarife neu: 0, Tarife geändert: 2, Behandlungen neu bewertet: 0\r\n" + warning + "\r\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    writeTariffFile(c.text);
    const test::RunOutcome outcome = run(c.args, c.input);
    ASSERT_EQ(outcome.status, c.what == std::string("failed") ? 1 : 0) << c.what << outcome.out;
    expected += c.block;
    const std::string log = test::ReadFile(this->log());
    EXPECT_TRUE(std::regex_match(log, std::regex(expected))) << c.what << "\n" << log;
  }
}

TEST_P(RunLogTest, ARunThatTriesNoFileLeavesNoBlock) {
  // The database is held by no one, but there is no tariff file.
  fs::create_directories(temp_.path() / "W/Quintaro/Updates");
  const test::RunOutcome outcome = run({"--console", "--yes"}, "");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  // Not even an empty log may be left behind.
  EXPECT_FALSE(fs::exists(log()));
}

TEST_P(RunLogTest, ALogThatCannotBeWrittenIsSaidInTheProgramsLogAndTheImportGoesOn) {
  writeTariffFile(kGood);
  // Opening a directory for writing fails whatever rights the user has, while removed permissions
  // would not stop root.
  fs::create_directories(log());  // a folder where the file should be
  const test::RunOutcome outcome = run({"--console", "--yes"}, "");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  // The leading line break pins the message to the start of a line. What follows the colon is left
  // open.
  EXPECT_NE(outcome.out.find("\nDas Protokoll W:\\Quintaro\\tarifupdate.log konnte nicht geschrieben werden: "),
            std::string::npos)
      << outcome.out;
  // The tariff from SetUp costs 10, so a price of 12.5 can come from the file alone and shows that
  // the import was stored.
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5"), "1");
}

TEST_P(RunLogTest, ControlCharactersOfAFileNameOrLineReachItVisibly) {
  // The name carries an escape sequence that clears a terminal. The misspelt keyword makes the log
  // quote the line, and with it the bell character and the tab.
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif\x1b[2J.txt",
                  "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\nGESMAT\x07\tAA\r\n");
  const test::RunOutcome outcome = run({"--console", "--yes"}, "");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const std::string log = test::ReadFile(this->log());
  // A control character shows as the Unicode picture at 0x2400 plus its code, so 0x1b becomes
  // U+241B and 0x07 becomes U+2407. The tab becomes an arrow.
  EXPECT_NE(log.find("Datei: tarif\u241b[2J.txt ("), std::string::npos) << log;
  EXPECT_NE(log.find("„GESMAT\u2407→AA“"), std::string::npos) << log;
  // Carriage return and line feed are not in this list, because the log uses them as its own line
  // ends.
  for (const char raw : {'\x1b', '\x07', '\t'}) EXPECT_EQ(log.find(raw), std::string::npos) << int(raw);
}

// A file that warns on more lines than it keeps word for word: the count
// is whole everywhere, the first kWarningsKept are listed, one line says how
// many more there are; the question counts them all.
TEST_P(RunLogTest, AFileWithMoreWarningsThanKeptCountsThemAll) {
  const int64_t lines = static_cast<int64_t>(kWarningsKept) + 3;
  std::string text = "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n";
  for (int64_t i = 0; i < lines; ++i) text += "7\t1.50 €\r\n";
  writeTariffFile(text);
  const test::RunOutcome outcome = run({"--console", "--yes", "--report", "bericht.json"}, "");
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_NE(outcome.out.find("Achtung: " + GermanNumber(lines) + " Auffälligkeiten in dieser Datei:"),
            std::string::npos);
  const std::string log = test::ReadFile(this->log());
  EXPECT_NE(log.find("  Warnungen: " + std::to_string(lines) + "\r\n"), std::string::npos);
  const std::string last = "    Zeile " + std::to_string(2 + kWarningsKept) + ": ";
  const size_t at = log.find(last);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find("    Zeile " + std::to_string(3 + kWarningsKept) + ": "), std::string::npos);
  const std::string more = "    … und 3 weitere Warnungen, nicht einzeln aufgeführt\r\n";
  EXPECT_EQ(log.substr(log.find("\r\n", at) + 2, more.size()), more);
  const std::string json = test::ReadFile(temp_ / "cwd/bericht.json");
  EXPECT_NE(json.find("\"warningCount\": " + std::to_string(lines)), std::string::npos);
}

// One count and one list: the question, the log, the summary and the
// report give the same warnings. A negative Kasse is warned of once per
// file and group, however many lines name the group.
TEST_P(RunLogTest, TheQuestionTheLogAndTheReportCountTheSameWarnings) {
  test::Exec(database(), "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (-5, 'NEG'), (2, 'BB')");
  writeTariffFile("DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA,NEG\tNEG\r\n7\t1,00 €\t2,00 €\r\n"
                  "8\t1,00 €\t2,00 €\r\n");
  const test::RunOutcome outcome = run({"--console", "--report", "bericht.json"}, "j\n");
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  const std::string negative = "Zeile 2: Die Kasse „NEG“ der Spaltengruppe „";
  const std::string listed = negative + "AA,NEG“ hat die negative Nummer -5; sie wird übersprungen, ihre Preise werden "
                                        "nicht eingespielt.\n" +
                             negative + "NEG“ hat die negative Nummer -5; sie wird übersprungen, ihre Preise werden "
                                        "nicht eingespielt.\n";
  EXPECT_NE(outcome.out.find("Achtung: 2 Auffälligkeiten in dieser Datei:\n" + listed), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("W:\\Quintaro\\Quintaro.mdb: tarif.txt gespeichert – mit 2 Auffälligkeiten (Tarife neu: 2"),
            std::string::npos)
      << outcome.out;
  const std::string log = test::ReadFile(this->log());
  EXPECT_NE(log.find("  Ergebnis: gespeichert – mit 2 Auffälligkeiten\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Warnungen: 2\r\n    " + negative), std::string::npos) << log;
  const std::string json = test::ReadFile(temp_ / "cwd/bericht.json");
  EXPECT_NE(json.find("\"warningCount\": 2\n"), std::string::npos) << json;
  EXPECT_NE(json.find("\"warnings\": 2,"), std::string::npos) << json;
}

// A period without today stores no price but converts the schilling
// surcharges of its services in Tarife: the warning, the log and the
// summary say so.
TEST_P(RunLogTest, APeriodWithoutTodaySaysThatItConvertsSchillingSurcharges) {
  test::Exec(database(), "INSERT INTO Tarife VALUES (1, 8, '2005-01-01', 10, 0, 13.7603, 0, 'ATS')");
  const std::string lastYear = std::to_string(Today().year - 1);
  writeTariffFile("DATUM\t1.1." + lastYear + "\t31.12." + lastYear + "\r\nGESAMT\tAA\r\n8\t5,00 €\r\n");
  const test::RunOutcome outcome = run({"--console", "--yes"}, "");
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  const std::string counts =
      "Tarife neu: 0, Tarife geändert: 0, Behandlungen neu bewertet: 0, Schilling-Aufschläge in Tarife in Euro "
      "umgerechnet: 1";
  EXPECT_NE(outcome.out.find("tarif.txt gespeichert – mit 1 Auffälligkeit (" + counts + ")\n"), std::string::npos)
      << outcome.out;
  const std::string log = test::ReadFile(this->log());
  EXPECT_NE(log.find("  " + counts + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Schilling-Aufschläge der Leistungen der Datei werden in Tarife in Euro umgerechnet."),
            std::string::npos)
      << log;
  EXPECT_EQ(test::QueryValue(database(), "SELECT Währung FROM Tarife WHERE LeistungNr = 8"), "EUR");
}

INSTANTIATE_ON_ENGINES(RunLogTest);

// What lies at the log's place is never written through, whatever it is:
// a link (to the database or anywhere), a hard link of the database, a
// FIFO. The run says so in its log and goes on to every database; the
// database file keeps its bytes and its time in a real run that stores
// nothing and in a trial run, and what a link names stays as it was.
class HostileLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string name : {"Quintaro", "QuintaroBOLU"}) {
      test::CreatePracticeDatabase(temp_ / ("W/" + name + "/" + name + ".mdb"),
                                   "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');");
      test::WriteFile(temp_ / ("W/" + name + "/Updates/tarif.txt"), kGood);
    }
    test::WriteFile(outside(), "fremd\n");
    fs::create_directories(temp_ / "cwd");
  }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string log() const { return temp_ / "W/Quintaro/tarifupdate.log"; }
  std::string outside() const { return elsewhere_ / "fremd.txt"; }
  test::RunOutcome run(const std::vector<std::string>& args, const std::string& input) {
    return test::RunToEnd(args, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS", "USER=anna"}, input,
                          temp_ / "cwd", std::chrono::seconds(30));
  }
  std::string tarife(const std::string& name) {
    return test::QueryValue(temp_ / ("W/" + name + "/" + name + ".mdb"), "SELECT count(*) FROM Tarife");
  }

  test::TempDir temp_;
  test::TempDir elsewhere_;
};

TEST_F(HostileLogTest, IsNeverWrittenThroughALinkAHardLinkOrAFifo) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string refusal;
  };
  const std::string link = "an der Stelle liegt eine symbolische Verknüpfung, der das Programm nicht folgt";
  const Case cases[] = {
      {"a link to the database", [&] { fs::create_symlink("Quintaro.mdb", log()); }, link},
      {"a link outside the drive", [&] { fs::create_symlink(outside(), log()); }, link},
      {"a hard link of the database", [&] { fs::create_hard_link(database(), log()); },
       "die Datei ist die Datenbank W:\\Quintaro\\Quintaro.mdb"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0); },
       "an der Stelle liegt keine gewöhnliche Datei (ein Verzeichnis, eine Pipe oder ein Gerät)"},
  };
  const std::string said = "\nDas Protokoll W:\\Quintaro\\tarifupdate.log konnte nicht geschrieben werden: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(log());
    c.arrange();
    const std::string bytes = Sha256Hex(test::ReadFile(database()));
    const fs::file_time_type time = fs::last_write_time(database());
    // Nothing stored: a real run declined, and a trial run.
    for (const auto& [args, input] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--console"}, "n\nn\n"}, {{"--console", "--yes", "--dry-run"}, ""}}) {
      const test::RunOutcome outcome = run(args, input);
      EXPECT_EQ(outcome.status, 0) << outcome.out;
      EXPECT_NE(outcome.out.find(said + c.refusal + ".\n"), std::string::npos) << outcome.out;
      EXPECT_EQ(Sha256Hex(test::ReadFile(database())), bytes);
      EXPECT_EQ(fs::last_write_time(database()), time);
      EXPECT_EQ(test::ReadFile(outside()), "fremd\n");
      EXPECT_TRUE(fs::exists(temp_ / "W/QuintaroBOLU/tarifupdate.log"));
    }
    // A real run stores every file, in every database.
    const test::RunOutcome outcome = run({"--console", "--yes"}, "");
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(tarife("Quintaro"), "2");
    EXPECT_EQ(tarife("QuintaroBOLU"), "2");
    EXPECT_EQ(test::QueryValue(database(), "PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(test::ReadFile(database()).find("=== ") == std::string::npos);
    EXPECT_EQ(test::ReadFile(outside()), "fremd\n");
    test::Exec(database(), "DELETE FROM Tarife");
    test::Exec(temp_ / "W/QuintaroBOLU/QuintaroBOLU.mdb", "DELETE FROM Tarife");
  }
}

// A line break in the computer's or the user's name, or any other control
// character, reaches the log visibly: every line of the block is one the
// program wrote.
TEST_F(HostileLogTest, NamesFromTheEnvironmentForgeNoLine) {
  const test::RunOutcome outcome =
      test::RunToEnd({"--console", "--yes", "--dry-run"},
                     {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=praxis\n=== FAKE LINE",
                      "USER=anna\r\n=== 1.1.2000 \x1b[2J"},
                     "", temp_ / "cwd");
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  const std::string log = test::ReadFile(this->log());
  EXPECT_EQ(log.rfind("=== ", 0), 0u) << log;
  EXPECT_NE(log.find(" · Rechner PRAXIS\u240a=== FAKE LINE · Benutzer anna\u240d\u240a=== 1.1.2000 \u241b[2J · "),
            std::string::npos)
      << log;
  EXPECT_EQ(test::Occurrences(log, "==="), 3) << log;  // the head line's own and the two in the names
  EXPECT_EQ(test::Occurrences(log, "\r\n=== "), 0) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

#if TARIFUPDATE_HAVE_POSTGRES
// A password in the connection file of a server database reaches neither
// the log beside it nor the program's output, also when the import fails.
class RunLogOnServerTest : public RunLogTest {};

TEST_P(RunLogOnServerTest, NeverHoldsThePasswordOfTheConnectionFile) {
  const std::string conninfo = test::ConnectionOf(database());
  ASSERT_FALSE(conninfo.empty());
  // The working connection is kept and a password added, so the runs must still reach the server.
  test::WriteFile(database(), "# Praxisserver\n" + conninfo + " password=Geheim-4711\n");
  for (const std::string& text : {kGood, kBad}) {
    writeTariffFile(text);
    const test::RunOutcome outcome = run({"--console", "--yes"}, "");
    EXPECT_EQ(outcome.out.find("Geheim-4711"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err.find("Geheim-4711"), std::string::npos) << outcome.err;
  }
  const std::string log = test::ReadFile(this->log());
  // These two checks show that both runs wrote their block. Without them an empty log would pass
  // the check for the password.
  EXPECT_NE(log.find("Ergebnis: gespeichert"), std::string::npos) << log;
  EXPECT_NE(log.find("Fehler: Laufzeitfehler 13"), std::string::npos) << log;
  EXPECT_EQ(log.find("Geheim-4711"), std::string::npos) << log;
}

// A derived suite needs an instantiation of its own, and the tests of RunLogTest are not repeated
// in it.
INSTANTIATE_TEST_SUITE_P(Engines, RunLogOnServerTest, ::testing::Values(test::Engine::postgres),
                         [](const ::testing::TestParamInfo<test::Engine>& info) { return test::NameOf(info.param); });
#endif

}  // namespace
}  // namespace tu
