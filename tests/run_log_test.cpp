// The run's record beside each database, through the program as a black
// box: one block per run that imports or tries a file, appended to
// tarifupdate.log in the database's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/sha256.h"
#include "import/change_report.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;

const std::string kYear = std::to_string(Today().year);
const std::string kGood = "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n8\t1.50 €\r\n";
const std::string kBad = "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\n7\t12,5x €\r\n";

class RunLogTest : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    test::CreatePracticeDatabase(database(),
                                 "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
                                 "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');",
                                 GetParam());
    fs::create_directories(temp_.path() / "cwd");
  }
  test::RunOutcome run(const std::vector<std::string>& args, const std::string& input) {
    return test::RunToEnd(args, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS", "USER=anna"}, input,
                          temp_ / "cwd");
  }
  void writeTariffFile(const std::string& text) { test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", text); }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  std::string log() const { return temp_ / "W/Quintaro/tarifupdate.log"; }
  // The head line and the file line of a block, up to the kind of run.
  static std::string Head(const std::string& kind) {
    return "=== \\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2} · Rechner PRAXIS · Benutzer anna · " + kind +
           "\r\nDatenbank: W:\\\\Quintaro\\\\Quintaro\\.mdb\r\n";
  }
  static std::string FileLine(const std::string& text) {
    return "Datei: tarif\\.txt \\(" + std::to_string(text.size()) + " Bytes, SHA-256 " + Sha256Hex(text) + "\\)\r\n";
  }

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
       Head("echter Lauf") + FileLine(kGood) + "  Ergebnis: gespeichert\r\n"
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
       Head("Probelauf, nichts gespeichert") + FileLine(kGood) + "  Ergebnis: zurückgenommen \\(Probelauf\\)\r\n"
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
  EXPECT_FALSE(fs::exists(log()));
}

TEST_P(RunLogTest, ALogThatCannotBeWrittenIsSaidInTheProgramsLogAndTheImportGoesOn) {
  writeTariffFile(kGood);
  fs::create_directories(log());  // a folder where the file should be
  const test::RunOutcome outcome = run({"--console", "--yes"}, "");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_NE(outcome.out.find("\nDas Protokoll W:\\Quintaro\\tarifupdate.log konnte nicht geschrieben werden: "),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(test::QueryValue(database(), "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5"), "1");
}

TEST_P(RunLogTest, ControlCharactersOfAFileNameOrLineReachItVisibly) {
  test::WriteFile(temp_ / "W/Quintaro/Updates/tarif\x1b[2J.txt",
                  "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\nGESAMT\tAA\r\nGESMAT\x07\tAA\r\n");
  const test::RunOutcome outcome = run({"--console", "--yes"}, "");
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const std::string log = test::ReadFile(this->log());
  EXPECT_NE(log.find("Datei: tarif\u241b[2J.txt ("), std::string::npos) << log;
  EXPECT_NE(log.find("„GESMAT\u2407→AA“"), std::string::npos) << log;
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
  EXPECT_NE(outcome.out.find("Achtung: " + std::to_string(lines) + " Auffälligkeiten in dieser Datei:"),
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

INSTANTIATE_ON_ENGINES(RunLogTest);

#if TARIFUPDATE_HAVE_POSTGRES
// A password in the connection file of a server database reaches neither
// the log beside it nor the program's output, also when the import fails.
class RunLogOnServerTest : public RunLogTest {};

TEST_P(RunLogOnServerTest, NeverHoldsThePasswordOfTheConnectionFile) {
  const std::string conninfo = test::ConnectionOf(database());
  ASSERT_FALSE(conninfo.empty());
  test::WriteFile(database(), "# Praxisserver\n" + conninfo + " password=Geheim-4711\n");
  for (const std::string& text : {kGood, kBad}) {
    writeTariffFile(text);
    const test::RunOutcome outcome = run({"--console", "--yes"}, "");
    EXPECT_EQ(outcome.out.find("Geheim-4711"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err.find("Geheim-4711"), std::string::npos) << outcome.err;
  }
  const std::string log = test::ReadFile(this->log());
  EXPECT_NE(log.find("Ergebnis: gespeichert"), std::string::npos) << log;
  EXPECT_NE(log.find("Fehler: Laufzeitfehler 13"), std::string::npos) << log;
  EXPECT_EQ(log.find("Geheim-4711"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Engines, RunLogOnServerTest, ::testing::Values(test::Engine::postgres),
                         [](const ::testing::TestParamInfo<test::Engine>& info) { return test::NameOf(info.param); });
#endif

}  // namespace
}  // namespace tu
