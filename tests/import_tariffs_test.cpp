// The per-database import through ImportTariffs and the run sequence, with a
// demo drive W: in a temporary directory and a scripted user.
#include "import/import_tariffs.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/run.h"
#include "base/dates.h"
#include "base/errors.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/other_client.h"
#include "tests/test_support.h"

namespace tu {
namespace {

using test::ScriptedUi;
using test::ShownBox;

const std::string kQuintaro = "W:\\Quintaro\\Quintaro.mdb";
const std::string kBolu = "W:\\QuintaroBOLU\\QuintaroBOLU.mdb";

// A tariff file valid this year: service 7 at 12.50 EUR for Kasse AA.
std::string TariffFile(const std::string& amount = "12,50 €") {
  const int year = Today().year;
  return "DATUM\t1.1." + std::to_string(year) + "\t31.12." + std::to_string(year) + "\r\nGESAMT\tAA\r\n7\t" + amount +
         "\r\n";
}

const char* kRows =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB');"
    "INSERT INTO Einstellungen VALUES ('Laufnummer', '17'), ('Praxis', 'X');"
    "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');"
    "INSERT INTO Behandlungen (KasseNr, LeistungNr, Datum, FlagGelöscht) VALUES (1, 7, '2001-01-01', 1);";

class ImportTariffsTest : public ::testing::TestWithParam<test::Engine> {
 protected:
  void SetUp() override {
    setenv("COMPUTERNAME", "PRAXIS", 1);
    outside_ = temp_.path() / "outside";
    std::filesystem::create_directories(outside_);
  }
  void TearDown() override { unsetenv("COMPUTERNAME"); }

  std::string host(const std::string& relative) const { return temp_ / ("W/" + relative); }
  void makeDatabase(const std::string& relative) { test::CreatePracticeDatabase(host(relative), kRows, GetParam()); }
  Drives drives(const std::string& cwd = "") const {
    std::string root = temp_ / "W";
    return Drives([root](char letter) { return letter == 'W' ? root : "/nonexistent-drive"; },
                  cwd.empty() ? outside_.string() : cwd);
  }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> texts;
    for (const ShownBox& box : ui_.boxes) texts.push_back(box.text);
    return texts;
  }
  std::string confirmation(const std::string& file, const std::string& dbPath) const {
    return "Möchten Sie die Tarife " + file + " in die Datenbank " + dbPath + " einspielen)?";
  }

  test::TempDir temp_;
  std::filesystem::path outside_;
  ScriptedUi ui_;
};

TEST_P(ImportTariffsTest, MissingDatabaseIsSkippedSilently) {
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(ui_.log.empty());
}

TEST_P(ImportTariffsTest, FindsTheUpdatesDirectoryAndKeepsItForTheNextDatabase) {
  makeDatabase("Quintaro/Quintaro.mdb");
  makeDatabase("QuintaroBOLU/QuintaroBOLU.mdb");
  test::WriteFile(host("Quintaro/Updates/tarif1.txt"), TariffFile());
  test::WriteFile(host("QuintaroBOLU/Updates/tarif2.txt"), TariffFile());
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);
  EXPECT_EQ(d.currentDirectory(), "W:\\Quintaro\\Updates");
  ImportTariffs(ui_, d, kBolu);
  // The second database takes the file of the carried-over directory.
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{confirmation("tarif1.txt", kQuintaro), "Fertig!",
                                                  confirmation("tarif1.txt", kBolu), "Fertig!"}));
  EXPECT_EQ(ui_.boxes[0].icon, Icon::question);
  EXPECT_EQ(ui_.boxes[0].buttons, Buttons::yesNo);
  EXPECT_EQ(ui_.boxes[1].icon, Icon::none);
  EXPECT_EQ(test::QueryValue(host("QuintaroBOLU/QuintaroBOLU.mdb"), "SELECT count(*) FROM Tarife"), "2");
}

TEST_P(ImportTariffsTest, FilesOfTheStartDirectoryComeFirstAndAreAllImportedInOrder) {
  makeDatabase("Quintaro/Quintaro.mdb");
  test::WriteFile(host("Quintaro/Updates/tarif9.txt"), TariffFile());
  test::WriteFile((outside_ / "TARIF_b.TXT").string(), TariffFile("13,00 €"));
  test::WriteFile((outside_ / "tarif_a.txt").string(), TariffFile("14,00 €"));
  test::WriteFile((outside_ / "other.txt").string(), TariffFile());
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{confirmation("tarif_a.txt", kQuintaro), "Fertig!",
                                                  confirmation("TARIF_b.TXT", kQuintaro), "Fertig!"}));
  // The second file's price stands; the backup holds the state after the first.
  const std::string path = host("Quintaro/Quintaro.mdb");
  EXPECT_EQ(test::QueryValue(path, "SELECT KassePreis FROM Tarife WHERE GiltAb='" + Date{Today().year, 1, 1}.iso() + "'"), "13");
  EXPECT_EQ(test::QueryValue(path, "SELECT KassePreis FROM TarifeAlt WHERE GiltAb='" + Date{Today().year, 1, 1}.iso() + "'"), "14");
}

TEST_P(ImportTariffsTest, NoTariffFileAnywhereIsReportedAndTheRunGoesOn) {
  makeDatabase("Quintaro/Quintaro.mdb");
  makeDatabase("QuintaroBOLU/QuintaroBOLU.mdb");
  std::filesystem::create_directories(host("Quintaro/Updates"));  // empty
  test::WriteFile(host("QuintaroBOLU/Updates/tarif.txt"), TariffFile());
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);
  ImportTariffs(ui_, d, kBolu);
  ASSERT_EQ(ui_.boxes.size(), 3u);
  EXPECT_EQ(ui_.boxes[0].text, "Es ist kein Tarifupdate (*.txt) im W:\\Quintaro\\Updates Verzeichnis für " + kQuintaro +
                                   " vorhanden!");
  EXPECT_EQ(ui_.boxes[0].icon, Icon::critical);
  EXPECT_EQ(ui_.boxes[0].buttons, Buttons::ok);
  EXPECT_EQ(ui_.boxes[1].text, confirmation("tarif.txt", kBolu));
}

TEST_P(ImportTariffsTest, MissingUpdatesDirectoryIsNoTariffFileAndTheRunGoesOn) {
  makeDatabase("Quintaro/Quintaro.mdb");
  makeDatabase("QuintaroBOLU/QuintaroBOLU.mdb");
  test::WriteFile(host("QuintaroBOLU/Updates/tarif.txt"), TariffFile());
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);
  ImportTariffs(ui_, d, kBolu);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                            "Es ist kein Tarifupdate (*.txt) im W:\\Quintaro\\Updates Verzeichnis für " + kQuintaro +
                                " vorhanden!",
                            confirmation("tarif.txt", kBolu), "Fertig!"}));
}

TEST_P(ImportTariffsTest, W2kSearchesTheFirstDatabasesUpdatesDirectoryFirst) {
  makeDatabase("QuintaroBOLU/QuintaroBOLU.mdb");
  test::WriteFile(host("Quintaro/Updates/tarif_quintaro.txt"), TariffFile());
  test::WriteFile(host("QuintaroBOLU/Updates/tarif_bolu.txt"), TariffFile());
  test::WriteFile((outside_ / "tarif_start.txt").string(), TariffFile());
  for (const auto& [name, expectedFile] :
       {std::pair{"w2k", "tarif_quintaro.txt"}, std::pair{"PRAXIS", "tarif_start.txt"}}) {
    setenv("COMPUTERNAME", name, 1);
    ui_ = ScriptedUi();
    ui_.answers = {Answer::no};
    Drives d = drives();
    ImportTariffs(ui_, d, kBolu);
    ASSERT_FALSE(ui_.boxes.empty()) << name;
    EXPECT_EQ(ui_.boxes[0].text, confirmation(expectedFile, kBolu)) << name;
  }
}

TEST_P(ImportTariffsTest, OrdiComputersLeaveEveryDatabaseAlone) {
  makeDatabase("Quintaro/Quintaro.mdb");
  test::WriteFile(host("Quintaro/Updates/tarif.txt"), TariffFile());
  for (const auto& [name, handled] : {std::pair{"ORDI3", false}, std::pair{" ordi3", false},
                                      std::pair{"ORDNER", true}, std::pair{"ORD", true}}) {
    setenv("COMPUTERNAME", name, 1);
    ui_ = ScriptedUi();
    ui_.answers = {Answer::no};
    Drives d = drives();
    ImportTariffs(ui_, d, kQuintaro);
    EXPECT_EQ(!ui_.boxes.empty(), handled) << name;
  }
}

TEST_P(ImportTariffsTest, NoAtTheConfirmationChangesNothing) {
  makeDatabase("Quintaro/Quintaro.mdb");
  test::WriteFile(host("Quintaro/Updates/tarif.txt"), TariffFile());
  const auto before = test::DumpDatabase(host("Quintaro/Quintaro.mdb"));
  ui_.answers = {Answer::no};
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{confirmation("tarif.txt", kQuintaro)});
  EXPECT_EQ(test::DumpDatabase(host("Quintaro/Quintaro.mdb")), before);
}

TEST_P(ImportTariffsTest, TheQuestionListsTheFirstFiveWarningsOfTheFileWithTheirLines) {
  makeDatabase("Quintaro/Quintaro.mdb");
  test::Exec(host("Quintaro/Quintaro.mdb"), "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (-3, 'NN')");
  struct Case {
    const char* what;
    std::string amounts;  // service lines after the header
    std::string after;    // what follows the question, empty: nothing
  };
  auto point = [](int line, const std::string& amount) {
    return "\r\nZeile " + std::to_string(line) + ": Der Betrag „" + amount + " €“ wird als " + amount.substr(0, 1) +
           amount.substr(2) + ",00 € gelesen, denn der Punkt trennt Tausender; gemeint ist wohl „" + amount.substr(0, 1) +
           "," + amount.substr(2) + " €“.";
  };
  const std::string check = "\r\n\r\nBitte prüfen Sie die Datei; mit Nein wird sie nicht eingespielt.";
  const Case cases[] = {
      {"a clean file", "7\t12,50 €\r\n", ""},
      {"one warning", "7\t1.50 €\r\n", "\r\n\r\nAchtung: 1 Auffälligkeit in dieser Datei:" + point(3, "1.50") + check},
      // Known from one read of Kassen: AA and BB are there, xx is not, and
      // NN has a negative number, which stands for no Kasse.
      {"a group without a Kasse", "GESAMT\tAA,bb\txx\tNN\r\n7\t1,50 €\t2,00 €\t3,00 €\r\n",
       "\r\n\r\nAchtung: 2 Auffälligkeiten in dieser Datei:\r\nZeile 3: Die Spaltengruppe „XX“ passt zu keiner Kasse; "
       "ihre Preise werden nicht eingespielt.\r\nZeile 3: Die Kasse „NN“ der Spaltengruppe „NN“ hat die negative "
       "Nummer -3; sie wird übersprungen, ihre Preise werden nicht eingespielt." + check},
      {"five", "1\t1.11 €\r\n2\t2.22 €\r\n3\t3.33 €\r\n4\t4.44 €\r\n5\t5.55 €\r\n",
       "\r\n\r\nAchtung: 5 Auffälligkeiten in dieser Datei:" + point(3, "1.11") + point(4, "2.22") + point(5, "3.33") +
           point(6, "4.44") + point(7, "5.55") + check},
      {"more than five",
       "1\t1.11 €\r\n2\t2.22 €\r\n3\t3.33 €\r\n4\t4.44 €\r\n5\t5.55 €\r\n6\t6.66 €\r\n",
       "\r\n\r\nAchtung: 6 Auffälligkeiten in dieser Datei:" + point(3, "1.11") + point(4, "2.22") + point(5, "3.33") +
           point(6, "4.44") + point(7, "5.55") + "\r\n…" + check},
  };
  for (const Case& c : cases) {
    ui_ = ScriptedUi();
    ui_.answers = {Answer::no};
    test::WriteFile(host("Quintaro/Updates/tarif.txt"),
                    TariffFile().substr(0, TariffFile().find("7\t")) + c.amounts);
    Drives d = drives();
    ImportTariffs(ui_, d, kQuintaro);
    ASSERT_EQ(ui_.boxes.size(), 1u) << c.what;
    EXPECT_EQ(ui_.boxes[0].text, confirmation("tarif.txt", kQuintaro) + c.after) << c.what;
    EXPECT_EQ(ui_.boxes[0].buttons, Buttons::yesNo);
    EXPECT_EQ(ui_.boxes[0].icon, Icon::question);
    // With warnings Enter answers No.
    EXPECT_EQ(ui_.boxes[0].focus, c.after.empty() ? DefaultButton::first : DefaultButton::safe) << c.what;
  }
  // A warning without a line stands there without one.
  const std::vector<Warning> noHeader = {{0, WarningKind::noHeader, "Die Datei hat keine Kopfzeile."}};
  EXPECT_EQ(ConfirmationText("tarif.txt", kQuintaro, noHeader, 1),
            confirmation("tarif.txt", kQuintaro) +
                "\r\n\r\nAchtung: 1 Auffälligkeit in dieser Datei:\r\nDie Datei hat keine Kopfzeile." + check);
}

// Another program holds the database: a read transaction of its own.
using OtherConnection = test::OtherClient;

const char* kCloseEverywhere =
    "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen - ohne DATENSICHERUNG und ohne WINDOWS NT "
    "HERUNTERFAHREN. Dann klicken Sie hier bitte auf den Knopf OK.";

TEST_P(ImportTariffsTest, CancelAtTheLockPromptSkipsTheRestOfThisDatabaseOnly) {
  makeDatabase("Quintaro/Quintaro.mdb");
  makeDatabase("QuintaroBOLU/QuintaroBOLU.mdb");
  test::WriteFile(host("Quintaro/Updates/tarif1.txt"), TariffFile());
  test::WriteFile(host("Quintaro/Updates/tarif2.txt"), TariffFile());
  const auto before = test::DumpDatabase(host("Quintaro/Quintaro.mdb"));
  OtherConnection other(host("Quintaro/Quintaro.mdb"));
  ui_.answers = {Answer::ok, Answer::cancel};
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{kCloseEverywhere, kCloseEverywhere}));
  EXPECT_EQ(ui_.boxes[0].icon, Icon::critical);
  EXPECT_EQ(ui_.boxes[0].buttons, Buttons::okCancel);
  other.release();
  EXPECT_EQ(test::DumpDatabase(host("Quintaro/Quintaro.mdb")), before);

  ImportTariffs(ui_, d, kBolu);
  EXPECT_EQ(ui_.boxes.back().text, "Fertig!");
}

TEST_P(ImportTariffsTest, OkAfterTheOtherProgramHasClosedImports) {
  makeDatabase("Quintaro/Quintaro.mdb");
  test::WriteFile(host("Quintaro/Updates/tarif.txt"), TariffFile());
  OtherConnection other(host("Quintaro/Quintaro.mdb"));
  ui_.onBox = [&](const ShownBox& box) {
    if (box.text == kCloseEverywhere) other.release();
  };
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{kCloseEverywhere, confirmation("tarif.txt", kQuintaro), "Fertig!"}));
}

TEST_P(ImportTariffsTest, AFailingFileIsRolledBackWhileEarlierFilesStayImported) {
  makeDatabase("Quintaro/Quintaro.mdb");
  const std::string path = host("Quintaro/Quintaro.mdb");
  test::WriteFile(host("Quintaro/Updates/tarif1.txt"), TariffFile());
  test::WriteFile(host("Quintaro/Updates/tarif2.txt"), TariffFile("13,00 €") + "7\t12,5x €\r\n");
  Drives d = drives();
  std::vector<std::string> afterFirst;
  ui_.onBox = [&](const ShownBox& box) {
    if (box.text == "Fertig!") afterFirst = test::DumpDatabase(path);
  };
  EXPECT_THROW(ImportTariffs(ui_, d, kQuintaro), Error);
  ASSERT_FALSE(afterFirst.empty());
  EXPECT_EQ(test::DumpDatabase(path), afterFirst);
  EXPECT_EQ(test::QueryValue(path, "SELECT count(*) FROM Einstellungen"), "1");  // the first file's purge stays
}

// The housekeeping, the backup, the validity date and the indexes, as one
// file's import leaves them: every step of the preparation shows here.
TEST_P(ImportTariffsTest, ThePreparationRunsBeforeTheFileAndOnlyItsIndexesStay) {
  const std::string path = host("Quintaro/Quintaro.mdb");
  test::CreatePracticeDatabase(
      path,
      "ALTER TABLE Tarife DROP COLUMN GiltAb;"
      "INSERT INTO Kassen VALUES (1, 'AA', 'Kasse A', 0), (2, 'BB', 'Kasse B', 1);"
      "INSERT INTO Einstellungen VALUES ('Laufnummer', '17'), ('LAUFNUMMER', '18'), ('Praxis', 'X');"
      "INSERT INTO Tarife VALUES (1, 8, 10, 0, 1.5, 0, 'EUR'), (2, 9, 11, 0, 0, 0, 'ATS');"
      "INSERT INTO Patienten VALUES (1, 'Meier', 1, 0), (2, 'Huber', 1, 1);"
      "INSERT INTO Wartezimmer VALUES (1, '2025-01-01 08:00', 1), (2, '2025-01-01 09:00', 0);"
      "INSERT INTO Behandlungen (BehandlungNr, KasseNr, LeistungNr, Datum, FlagGelöscht)"
      " VALUES (1, 1, 8, '2001-01-01', 1), (2, 1, 8, '2001-01-01', 0);"
      "CREATE TABLE TarifeAlt (Veraltet INTEGER);",
      GetParam());
  const std::vector<std::string> tarifeBefore = test::Query(path, "SELECT * FROM Tarife ORDER BY KasseNr, LeistungNr");
  test::WriteFile(host("Quintaro/Updates/tarif.txt"), TariffFile());
  Drives d = drives();
  ImportTariffs(ui_, d, kQuintaro);

  const int year = Today().year;
  EXPECT_EQ(test::Query(path, "SELECT * FROM Einstellungen"), std::vector<std::string>{"Praxis|X"});
  EXPECT_EQ(test::Query(path, "SELECT * FROM TarifeAlt ORDER BY KasseNr, LeistungNr"), tarifeBefore);
  EXPECT_EQ(test::Query(path, "SELECT KasseNr, Selected FROM Kassen ORDER BY KasseNr"),
            (std::vector<std::string>{"1|1", "2|0"}));  // the file's Kasse is marked again
  EXPECT_EQ(test::Query(path, "SELECT PatientNr FROM Patienten"), std::vector<std::string>{"1"});
  EXPECT_EQ(test::Query(path, "SELECT PatientNr FROM Wartezimmer"), std::vector<std::string>{"2"});
  EXPECT_EQ(test::Query(path, "SELECT BehandlungNr FROM Behandlungen"), std::vector<std::string>{"2"});
  EXPECT_EQ(test::Query(path, "SELECT KasseNr, LeistungNr, GiltAb FROM Tarife ORDER BY KasseNr, LeistungNr"),
            (std::vector<std::string>{"1|7|" + std::to_string(year) + "-01-01", "1|8|2005-01-01",
                                      "2|9|2005-01-01"}));
  EXPECT_EQ(test::IndexNames(path),
            (std::vector<std::string>{"BEHANDLUNGEN|BEHANDLUNGEN.LEISTUNGNR", "LEISTUNGEN|LEISTUNGEN.LEISTUNGNR"}));
}

INSTANTIATE_ON_ENGINES(ImportTariffsTest);

class RunSequenceOnEngines : public ::testing::TestWithParam<test::Engine> {};

TEST_P(RunSequenceOnEngines, AnErrorEndsTheRunWithTheRuntimeErrorBoxAfterTheRollback) {
  test::TempDir temp;
  setenv("COMPUTERNAME", "PRAXIS", 1);
  const std::string quintaro = temp / "W/Quintaro/Quintaro.mdb";
  test::CreatePracticeDatabase(quintaro, kRows, GetParam());
  test::CreatePracticeDatabase(temp / "W/QuintaroBOLU/QuintaroBOLU.mdb", kRows, GetParam());
  test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt", TariffFile("abc"));
  const auto before = test::DumpDatabase(quintaro);
  std::string root = temp / "W";
  Drives d([root](char letter) { return letter == 'W' ? root : "/nonexistent-drive"; }, temp.path().string());
  ScriptedUi ui;
  EXPECT_EQ(RunSequence(ui, d), 1);
  ASSERT_EQ(ui.boxes.size(), 2u);  // the confirmation, then the report; the second database is never reached
  EXPECT_EQ(ui.boxes[1].text.rfind("Laufzeitfehler 13: Typen unverträglich", 0), 0u) << ui.boxes[1].text;
  EXPECT_NE(ui.boxes[1].text.find("tarif.txt"), std::string::npos) << ui.boxes[1].text;
  EXPECT_EQ(ui.boxes[1].icon, Icon::critical);
  EXPECT_EQ(test::DumpDatabase(quintaro), before);
  unsetenv("COMPUTERNAME");
}

TEST(RunSequence, NamesEachDatabaseAndFileItReadsToTheFrontEnd) {
  test::TempDir temp;
  const std::string y = std::to_string(Today().year);
  const std::string file = "DATUM\t1.1." + y + "\t31.12." + y + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n";
  for (const char* name : {"Quintaro/Quintaro.mdb", "QuintaroDIRF/QuintaroDIRF.mdb"}) {
    test::CreatePracticeDatabase(temp / (std::string("W/") + name), "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');");
  }
  test::WriteFile(temp / "W/Quintaro/Updates/tarif1.txt", file);
  test::WriteFile(temp / "W/Quintaro/Updates/tarif2.txt", file);
  const std::string root = temp / "W";
  Drives drives([root](char letter) { return letter == 'W' ? root : std::string("/nonexistent"); },
                temp.path().string());
  test::ScriptedUi ui;
  EXPECT_EQ(RunSequence(ui, drives), 0);
  // The second database finds the files in the directory the first one left.
  // Each is named before its database is opened, then with its lines.
  EXPECT_EQ(ui.works, (std::vector<std::string>{"Quintaro.mdb | tarif1.txt", "Quintaro.mdb | tarif1.txt",
                                                "Quintaro.mdb | tarif2.txt", "Quintaro.mdb | tarif2.txt",
                                                "QuintaroDIRF.mdb | tarif1.txt", "QuintaroDIRF.mdb | tarif1.txt",
                                                "QuintaroDIRF.mdb | tarif2.txt", "QuintaroDIRF.mdb | tarif2.txt"}));
}

// The box of a database that does not open is shown with that database and
// its file named beside the progress, not the file before.
TEST(RunSequence, NamesTheDatabaseBeforeTheBoxesOfItsOpen) {
  test::TempDir temp;
  test::WriteFile(temp / "W/Quintaro/Quintaro.mdb", "Das ist keine Datenbank.\n");
  test::WriteFile(temp / "W/Quintaro/Updates/tarif1.txt", "DATUM\t1.1.2026\t31.12.2026\r\n");
  const std::string root = temp / "W";
  Drives drives([root](char letter) { return letter == 'W' ? root : std::string("/nonexistent"); },
                temp.path().string());
  test::ScriptedUi ui;
  std::vector<std::string> namedAtBox;
  ui.onBox = [&](const test::ShownBox&) { namedAtBox.push_back(ui.works.empty() ? "" : ui.works.back()); };
  RunSequence(ui, drives);
  ASSERT_FALSE(namedAtBox.empty());
  EXPECT_EQ(namedAtBox.front(), "Quintaro.mdb | tarif1.txt");
}

INSTANTIATE_ON_ENGINES(RunSequenceOnEngines);

TEST(RunSequence, WithoutAnyDatabaseNothingIsShownAndTheRunEndsNormally) {
  test::TempDir temp;
  std::string root = temp / "W";
  std::filesystem::create_directories(root);  // the drive is there, with nothing on it
  Drives d([root](char letter) { return letter == 'W' ? root : "/nonexistent-drive"; }, temp.path().string());
  ScriptedUi ui;
  EXPECT_EQ(RunSequence(ui, d), 0);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.log.empty());
}

}  // namespace
}  // namespace tu
