// The run sequence as the user learns its outcome: the box of an error that
// ends the run says what became of the data and what to do; the status line
// beside the request to close the practice program names the cause; a trial
// run says so first.
#include "app/run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/import_tariffs.h"
#include "platform/dates.h"
#include "platform/text.h"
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
  };
  for (const Case& c : cases) {
    startAgain();
    test::CreatePracticeDatabase(host("Quintaro/Quintaro.mdb"), kRows + c.extraSql);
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

TEST_F(RunTest, TheStatusLineBesideTheCloseRequestNamesTheCause) {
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
    ASSERT_EQ(ui_.boxes.size(), 2u) << c.what;
    EXPECT_EQ(ui_.statuses, (std::vector<std::string>{c.status, c.status})) << c.what;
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
