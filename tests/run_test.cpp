// The run sequence as the user learns its outcome: the box of an error that
// ends the run says what became of the data and what to do; the status line
// beside the request to close the practice program names the cause; a trial
// run says so first.
#include "app/run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/text.h"
#include "import/import_tariffs.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;

const std::string kYear = std::to_string(Today().year);
const std::string kPeriod = "DATUM\t1.1." + kYear + "\t31.12." + kYear + "\r\n";
const char* kRows = "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');";

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("COMPUTERNAME", "PRAXIS", 1); }
  void TearDown() override { unsetenv("COMPUTERNAME"); }

  std::string host(const std::string& relative) const { return *temp_ / ("W/" + relative); }
  Drives drives() const {
    std::string root = *temp_ / "W";
    return Drives([root](char letter) { return letter == 'W' ? root : "/nonexistent-drive"; }, temp_->path().string());
  }
  // A drive of its own for the next case, and a fresh user.
  void startAgain() {
    temp_ = std::make_unique<test::TempDir>();
    ui_ = test::ScriptedUi();
  }
  // The text of the last box of a run with `options`.
  std::string lastBox(const RunOptions& options = {}) {
    Drives d = drives();
    status_ = RunSequence(ui_, d, options);
    return ui_.boxes.empty() ? "" : ui_.boxes.back().text;
  }

  std::unique_ptr<test::TempDir> temp_ = std::make_unique<test::TempDir>();
  test::ScriptedUi ui_;
  int status_ = -1;
};

TEST_F(RunTest, TheErrorBoxSaysWhatBecameOfTheDataAndWhatToDo) {
  struct Case {
    const char* what;
    std::string extraSql;
    std::vector<std::pair<std::string, std::string>> files;  // Quintaro's Updates
    bool trialRun;
    std::string box;
    std::vector<std::string> others = {};  // further databases on the drive
  };
  const std::string good = kPeriod + "GESAMT\tAA\r\n7\t12,50 €\r\n";
  const std::string bad = kPeriod + "GESAMT\tAA\r\n7\t12,50 €\r\n8\t12,5x €\r\n";
  const Case cases[] = {
      {"a conversion error",
       "",
       {{"tarif.txt", bad}},
       false,
       "Laufzeitfehler 13: Typen unverträglich (tarif.txt, Zeile 4: \"12,5x €\")\r\n\r\n"
       "Die Datei tarif.txt wurde nicht eingespielt; die Datenbank W:\\Quintaro\\Quintaro.mdb ist unverändert.\r\n"
       "Bitte berichtigen Sie Zeile 4 der Datei tarif.txt und starten Sie das Programm noch einmal."},
      {"after a file that was stored",
       "",
       {{"tarif1.txt", good}, {"tarif2.txt", bad}},
       false,
       "Laufzeitfehler 13: Typen unverträglich (tarif2.txt, Zeile 4: \"12,5x €\")\r\n\r\n"
       "Die Datei tarif2.txt wurde nicht eingespielt; die Datenbank W:\\Quintaro\\Quintaro.mdb ist so, wie sie vor "
       "dieser Datei war.\r\n"
       "Gespeichert sind die vorher eingespielten Dateien: tarif1.txt in W:\\Quintaro\\Quintaro.mdb.\r\n"
       "Bitte berichtigen Sie Zeile 4 der Datei tarif2.txt und starten Sie das Programm noch einmal."},
      {"in a trial run nothing was stored",
       "",
       {{"tarif1.txt", good}, {"tarif2.txt", bad}},
       true,
       "Laufzeitfehler 13: Typen unverträglich (tarif2.txt, Zeile 4: \"12,5x €\")\r\n\r\n"
       "Die Datei tarif2.txt wurde nicht eingespielt; die Datenbank W:\\Quintaro\\Quintaro.mdb ist unverändert.\r\n"
       "Bitte berichtigen Sie Zeile 4 der Datei tarif2.txt und starten Sie das Programm noch einmal."},
      {"a missing column",
       "ALTER TABLE Tarife DROP COLUMN Währung;",
       {{"tarif.txt", good}},
       false,
       "Laufzeitfehler 3001: Die Anweisung ist fehlgeschlagen: no such column: Währung (UPDATE Tarife   SET "
       "AufschlagPreis = AufschlagPreis / 13.7603,        Währung='EUR' WHERE KasseNr=1   AND LeistungNr=7   AND "
       "(Währung='ATS' OR ISNULL(Währung) OR Währung=''))\r\n\r\n"
       "Die Datei tarif.txt wurde nicht eingespielt; die Datenbank W:\\Quintaro\\Quintaro.mdb ist unverändert.\r\n"
       "Die Datenbank hat nicht den erwarteten Aufbau: Spalte Währung fehlt in Tarife."},
      {"a column missing in a result set",
       "ALTER TABLE Tarife DROP COLUMN kassepreis;",
       {{"tarif.txt", good}},
       false,
       "Laufzeitfehler 3001: Die Anweisung ist fehlgeschlagen: Feld nicht gefunden: kassepreis in Tarife\r\n\r\n"
       "Die Datei tarif.txt wurde nicht eingespielt; die Datenbank W:\\Quintaro\\Quintaro.mdb ist unverändert.\r\n"
       "Die Datenbank hat nicht den erwarteten Aufbau: Spalte kassepreis fehlt in Tarife."},
      {"a missing table",
       "DROP TABLE Kassen;",
       {{"tarif.txt", good}},
       false,
       "Laufzeitfehler 3001: Die Anweisung ist fehlgeschlagen: Tabelle nicht gefunden: Kassen (SELECT * FROM Kassen "
       "WHERE UCASE(Kuerzel) IN (?))\r\n\r\n"
       "Die Datei tarif.txt wurde nicht eingespielt; die Datenbank W:\\Quintaro\\Quintaro.mdb ist unverändert.\r\n"
       "Die Datenbank hat nicht den erwarteten Aufbau: Tabelle Kassen fehlt."},
      {"databases the run did not reach",
       "",
       {{"tarif.txt", bad}},
       false,
       "Laufzeitfehler 13: Typen unverträglich (tarif.txt, Zeile 4: \"12,5x €\")\r\n\r\n"
       "Die Datei tarif.txt wurde nicht eingespielt; die Datenbank W:\\Quintaro\\Quintaro.mdb ist unverändert.\r\n"
       "Nicht bearbeitet: W:\\QuintaroDIRF\\QuintaroDIRF.mdb, W:\\QuintaroNUPO\\QuintaroNUPO.mdb.\r\n"
       "Bitte berichtigen Sie Zeile 4 der Datei tarif.txt und starten Sie das Programm noch einmal.",
       {"QuintaroDIRF/QuintaroDIRF.mdb", "QuintaroNUPO/QuintaroNUPO.mdb"}},
  };
  for (const Case& c : cases) {
    startAgain();
    test::CreatePracticeDatabase(host("Quintaro/Quintaro.mdb"), kRows + c.extraSql);
    for (const std::string& other : c.others) test::CreatePracticeDatabase(host(other), kRows);
    for (const auto& [name, text] : c.files) test::WriteFile(host("Quintaro/Updates/" + name), text);
    RunOptions options;
    options.trialRun = c.trialRun;
    EXPECT_EQ(lastBox(options), c.box) << c.what;
    EXPECT_EQ(status_, 1) << c.what;
    EXPECT_EQ(ui_.boxes.back().icon, Icon::critical);
  }
}

// The advice names a missing column on either engine, whatever words the
// engine's own message uses.
class RunOnEngines : public RunTest, public ::testing::WithParamInterface<test::Engine> {};

TEST_P(RunOnEngines, TheErrorBoxNamesAMissingColumn) {
  test::CreatePracticeDatabase(host("Quintaro/Quintaro.mdb"), std::string(kRows) + "ALTER TABLE Tarife DROP COLUMN Währung;",
                               GetParam());
  test::WriteFile(host("Quintaro/Updates/tarif.txt"), kPeriod + "GESAMT\tAA\r\n7\t12,50 €\r\n");
  const std::string box = lastBox();
  EXPECT_EQ(status_, 1);
  const std::string advice = "\r\nDie Datenbank hat nicht den erwarteten Aufbau: Spalte ";
  const size_t at = box.find(advice);
  ASSERT_NE(at, std::string::npos) << box;
  EXPECT_EQ(UpperCase(box.substr(at + advice.size())), UpperCase("Währung fehlt in Tarife.")) << box;
}

INSTANTIATE_ON_ENGINES(RunOnEngines);

// Holds the database the way another program would: an open transaction
// that has read it.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM Kassen;", nullptr, nullptr, nullptr);
  }
  ~OtherProgram() { sqlite3_close(db_); }

 private:
  sqlite3* db_ = nullptr;
};

// The status line names why the open failed: beside the request to close
// the practice program, as often as it comes, or once for a cause that no
// retry fixes, which gets a box of its own instead.
TEST_F(RunTest, TheStatusLineNamesTheCauseOfAFailedOpen) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> prepare;
    std::string status;
  };
  const Case cases[] = {
      {"another program holds it", nullptr,
       "Die Datenbank W:\\Quintaro\\Quintaro.mdb wird von einem anderen Programm verwendet."},
      {"read-only", [](const std::string& path) { fs::permissions(path, fs::perms::owner_read); },
       "Die Datenbank W:\\Quintaro\\Quintaro.mdb ist schreibgeschützt."},
      {"no database", [](const std::string& path) { test::WriteFile(path, "Das ist keine Datenbank.\n"); },
       "Die Datei W:\\Quintaro\\Quintaro.mdb ist keine Datenbank."},
      {"an empty file", [](const std::string& path) { test::WriteFile(path, ""); },
       "Die Datei W:\\Quintaro\\Quintaro.mdb ist keine Datenbank."},
  };
  for (const Case& c : cases) {
    startAgain();
    const std::string path = host("Quintaro/Quintaro.mdb");
    test::CreatePracticeDatabase(path, kRows);
    test::WriteFile(host("Quintaro/Updates/tarif.txt"), kPeriod);
    std::unique_ptr<OtherProgram> other;
    if (c.prepare) {
      c.prepare(path);
    } else {
      other = std::make_unique<OtherProgram>(path);
    }
    ui_.answers = {Answer::ok, Answer::cancel};
    Drives d = drives();
    ChangeReport report(false, false);
    ImportTariffs(ui_, d, "W:\\Quintaro\\Quintaro.mdb", ImportContext{false, &report});
    const bool held = !c.prepare;
    ASSERT_EQ(ui_.boxes.size(), held ? 2u : 1u) << c.what;
    EXPECT_EQ(ui_.boxes[0].buttons, held ? Buttons::okCancel : Buttons::ok) << c.what;
    const std::vector<std::string> statuses(held ? 2 : 1, c.status);
    EXPECT_EQ(ui_.statuses, statuses) << c.what;
    ASSERT_EQ(report.files().size(), 1u);
    EXPECT_EQ(report.files()[0].outcome(), Outcome::leftOut);
    EXPECT_EQ(report.files()[0].leftOutCause(), c.status);
    fs::permissions(path, fs::perms::owner_all);
  }
}

TEST_F(RunTest, OnceTheDatabaseIsFreeTheCauseLeavesTheStatusLine) {
  test::CreatePracticeDatabase(host("Quintaro/Quintaro.mdb"), kRows);
  test::WriteFile(host("Quintaro/Updates/tarif.txt"), kPeriod);
  auto other = std::make_unique<OtherProgram>(host("Quintaro/Quintaro.mdb"));
  ui_.onBox = [&](const test::ShownBox&) { other.reset(); };
  Drives d = drives();
  ImportTariffs(ui_, d, "W:\\Quintaro\\Quintaro.mdb");
  ASSERT_GE(ui_.statuses.size(), 2u);
  EXPECT_EQ(ui_.statuses[1], "");
  EXPECT_EQ(ui_.boxes.back().text, "Fertig!");
}

TEST_F(RunTest, ExitStatusOfARunThatLeftADatabaseOut) {
  test::CreatePracticeDatabase(host("Quintaro/Quintaro.mdb"), kRows);
  test::WriteFile(host("Quintaro/Updates/tarif1.txt"), kPeriod);
  test::WriteFile(host("Quintaro/Updates/tarif2.txt"), kPeriod);
  OtherProgram other(host("Quintaro/Quintaro.mdb"));
  struct Case {
    bool yes;
    int status;
  };
  for (const Case c : {Case{true, kStatusLeftOut}, Case{false, 0}}) {
    ui_ = test::ScriptedUi();
    ui_.answers = {Answer::cancel};
    RunOptions options;
    options.yes = c.yes;
    lastBox(options);
    EXPECT_EQ(status_, c.status) << c.yes;
  }
}

TEST_F(RunTest, TheSummaryHasALinePerDatabaseAndFileAndOnePerDatabaseNotReached) {
  const std::string good = kPeriod + "GESAMT\tAA\r\n7\t12,50 €\r\n";
  const std::string bad = good + "8\t12,5x €\r\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // database folder / file, text
    std::deque<Answer> answers;
    bool trialRun;
    bool report;
    std::vector<std::string> lines;
  };
  const std::string stored = "gespeichert (Tarife neu: 1, Tarife geändert: 0, Behandlungen neu bewertet: 0)";
  const Case cases[] = {
      {"stored and declined",
       {{"Quintaro/Updates/tarif1.txt", good}, {"Quintaro/Updates/tarif2.txt", good}},
       {Answer::yes, Answer::ok, Answer::no},
       false,
       false,
       // GEXA's first search looks where Quintaro's files were.
       {"W:\\Quintaro\\Quintaro.mdb: tarif1.txt " + stored,
        "W:\\Quintaro\\Quintaro.mdb: tarif2.txt nicht eingespielt (Antwort Nein)",
        "W:\\QuintaroGEXA\\QuintaroGEXA.mdb: tarif1.txt " + stored,
        "W:\\QuintaroGEXA\\QuintaroGEXA.mdb: tarif2.txt gespeichert (Tarife neu: 0, Tarife geändert: 1, Behandlungen "
        "neu bewertet: 0)"}},
      {"tried only, with the report",
       {{"Quintaro/Updates/tarif.txt", good}},
       {},
       true,
       true,
       {"Probelauf: es wurde nichts gespeichert.",
        "W:\\Quintaro\\Quintaro.mdb: tarif.txt nur probiert, nichts gespeichert (Tarife neu: 1, Tarife geändert: 0, "
        "Behandlungen neu bewertet: 0)",
        "W:\\QuintaroGEXA\\QuintaroGEXA.mdb: tarif.txt nur probiert, nichts gespeichert (Tarife neu: 1, Tarife "
        "geändert: 0, Behandlungen neu bewertet: 0)",
        "Bericht: "}},
      {"failed, and a database not reached",
       {{"Quintaro/Updates/tarif.txt", bad}, {"QuintaroGEXA/Updates/tarif.txt", good}},
       {},
       false,
       false,
       {"W:\\Quintaro\\Quintaro.mdb: tarif.txt nicht eingespielt, zurückgenommen: Laufzeitfehler 13: Typen "
        "unverträglich (tarif.txt, Zeile 4: \"12,5x €\")",
        "W:\\QuintaroGEXA\\QuintaroGEXA.mdb: nicht bearbeitet, ein Fehler hat den Lauf vorher beendet"}},
      {"left out: the database was not released",
       {{"Quintaro/Updates/tarif.txt", good}},
       {Answer::cancel},
       false,
       false,
       {"W:\\Quintaro\\Quintaro.mdb: tarif.txt ausgelassen: Die Datenbank W:\\Quintaro\\Quintaro.mdb wird von einem "
        "anderen Programm verwendet.",
        "W:\\QuintaroGEXA\\QuintaroGEXA.mdb: tarif.txt " + stored}},
  };
  for (const Case& c : cases) {
    startAgain();
    test::CreatePracticeDatabase(host("Quintaro/Quintaro.mdb"), kRows);
    test::CreatePracticeDatabase(host("QuintaroGEXA/QuintaroGEXA.mdb"), kRows);
    for (const auto& [name, text] : c.files) test::WriteFile(host(name), text);
    std::unique_ptr<OtherProgram> other;
    if (c.answers == std::deque<Answer>{Answer::cancel})
      other = std::make_unique<OtherProgram>(host("Quintaro/Quintaro.mdb"));
    ui_.answers = c.answers;
    RunOptions options;
    options.trialRun = c.trialRun;
    if (c.report) options.reportPath = *temp_ / "bericht.json";
    lastBox(options);
    std::vector<std::string> lines = c.lines;
    if (c.report) lines.back() += options.reportPath;
    EXPECT_EQ(ui_.summary, lines) << c.what;
    // Every database of the run has its block, one left out too.
    EXPECT_TRUE(fs::exists(host("Quintaro/tarifupdate.log"))) << c.what;
  }
}

TEST_F(RunTest, ARunWithoutAnyFileShowsNoSummary) {
  test::CreatePracticeDatabase(host("Quintaro/Quintaro.mdb"), kRows);
  fs::create_directories(host("Quintaro/Updates"));
  lastBox();
  EXPECT_EQ(status_, 0);
  EXPECT_TRUE(ui_.summary.empty());
}

TEST_F(RunTest, ATrialRunSaysSoBeforeAnything) {
  RunOptions options;
  options.trialRun = true;
  lastBox(options);
  EXPECT_EQ(ui_.runKinds, (std::vector<std::string>{"Probelauf: es wird nichts gespeichert"}));
  ui_ = test::ScriptedUi();
  lastBox();
  EXPECT_TRUE(ui_.runKinds.empty());
}

}  // namespace
}  // namespace tu
