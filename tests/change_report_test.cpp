// The change report as the import fills it: the warnings about a tariff
// file, the Tarife rows with their old and new prices, the repricing counts
// and the housekeeping, read through the reader on practice databases.
#include "import/change_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "base/dates.h"
#include "import/import_tariffs.h"
#include "import/reader.h"
#include "import/report_text.h"
#include "os/text_file.h"
#include "tests/test_support.h"

namespace tu {
namespace {

const std::string kToday = "DATUM\t1.1.2000\t31.12.2099\r\n";  // a period that contains today

// A practice database and the reader state of one import call over it.
class Practice {
 public:
  explicit Practice(const std::string& rows = "", test::Engine engine = test::Engine::sqlite)
      : path_(dir_ / "Quintaro.mdb") {
    test::CreatePracticeDatabase(path_, "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB');" + rows,
                                 engine);
  }

  // Prepares the database and reads one file in a transaction, as the
  // import does; returns the file's report.
  FileReport& read(const std::string& bytes, const std::string& name = "tarif1.txt") {
    FileReport& report = reports_.startFile("W:\\Quintaro\\Quintaro.mdb", name);
    std::unique_ptr<db::Database> db = db::Database::Open(path_);
    db->beginTrans();
    PrepareDatabase(*db, report);
    TextFile file = TextFile::FromBytes(bytes, name);
    ReadTariffFile(*db, file, state_, ui, report);
    report.fileRead(state_.dateSeen, !state_.kassenHeader.empty());
    db->commitTrans();
    db->close();
    return report;
  }

  // What the file shows before it is imported, from the state the import
  // would start with and the Kassen of the database.
  std::vector<std::tuple<int64_t, WarningKind, std::string>> preview(const std::string& bytes) {
    TextFile file = TextFile::FromBytes(bytes, "tarif1.txt");
    std::unique_ptr<db::Database> db = db::Database::Open(path_);
    const std::optional<KnownKassen> kassen = KassenOf(*db);
    db->close();
    std::vector<std::tuple<int64_t, WarningKind, std::string>> found;
    for (const Warning& w : PreviewTariffFile(file, state_, kassen).warnings) found.emplace_back(w.line, w.kind, w.text);
    return found;
  }

  test::ScriptedUi ui;

 private:
  test::TempDir dir_;
  std::string path_;
  ChangeReport reports_{false, true, &ui};
  ReaderState state_;
};

using Found = std::vector<std::pair<int64_t, WarningKind>>;

std::vector<std::tuple<int64_t, WarningKind, std::string>> Whole(const FileReport& report) {
  std::vector<std::tuple<int64_t, WarningKind, std::string>> whole;
  for (const Warning& w : report.warnings()) whole.emplace_back(w.line, w.kind, w.text);
  return whole;
}

Found WarningsOf(const FileReport& report) {
  Found found;
  for (const Warning& warning : report.warnings()) found.emplace_back(warning.line, warning.kind);
  return found;
}

TEST(ChangeReportWarnings, EachSuspiciousLineIsNamedWithItsLineNumber) {
  struct Case {
    const char* what;
    std::string file;
    Found expected;
    std::string rows = "";  // Kassen besides AA (1) and BB (2)
  };
  using K = WarningKind;
  const Case cases[] = {
      {"a clean file", kToday + "GESAMT\tAA\tBB\r\n7\t1,00 €\t2,00 €\r\n", {}},
      {"a group that matches no Kasse, once for all its lines",
       kToday + "GESAMT\tAA\tXX\r\n7\t1,00 €\t2,00 €\r\n8\t1,00 €\t2,00 €\r\n",
       {{2, K::unknownGroup}}},
      {"a group is warned of once per file, under any header",
       kToday + "GESAMT\tXX\r\n7\t1,00 €\r\nGESAMT\tXX\r\n7\t1,00 €\r\n",
       {{2, K::unknownGroup}}},
      {"a negative Kasse once per file and group, and a group of it alone matches no other",
       kToday + "GESAMT\tAA,NEG\tNEG\r\n7\t1,00 €\t2,00 €\r\n8\t1,00 €\t2,00 €\r\n",
       {{2, K::negativeKasse}, {2, K::negativeKasse}},
       "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (-5, 'NEG');"},
      {"listed by line, not as found", kToday + "GESAMT\tAA\tXX\r\n7\t1.50 €\t1,00 €\r\n",
       {{2, K::unknownGroup}, {3, K::pointAmount}}},
      {"an abbreviation with a blank that then matches nothing",
       kToday + "GESAMT\t AA\r\n7\t1,00 €\r\n",
       {{2, K::unknownGroup}}},
      {"an abbreviation with a blank beside one that matches",
       kToday + "GESAMT\tAA, BB\r\n7\t1,00 €\r\n",
       {{2, K::blanksInGroup}}},
      {"a service above 99", kToday + "GESAMT\tAA\r\n120\t1,00 €\r\n99\t1,00 €\r\n", {{3, K::neverRepriced}}},
      {"a mistyped tag", kToday + "GESMAT\tAA\r\n", {{0, K::noHeader}, {2, K::ignoredLine}}},
      {"DATUM with a blank before the TAB, after the period",
       kToday + "GESAMT\tAA\r\nDATUM \t1.1.2001\t31.12.2001\r\n7\t1,00 €\r\n",
       {{3, K::ignoredLine}}},
      {"a second DATUM line", kToday + "GESAMT\tAA\r\nDATUM\t1.1.2001\t31.12.2001\r\n", {{3, K::ignoredLine}}},
      {"a title before the period is no warning", "Tarife 2026\r\n" + kToday + "GESAMT\tAA\r\n7\t1,00 €\r\n", {}},
      {"an amount without euro sign", kToday + "GESAMT\tAA\tBB\r\n7\t172\t2,00 €\r\n", {{3, K::schillingAmount}}},
      {"a blank after the euro sign", kToday + "GESAMT\tAA\tBB\r\n7\t12,50 € \t2,00 €\r\n",
       {{3, K::blanksInAmount}}},
      {"a blank after one decimal", kToday + "GESAMT\tAA\tBB\r\n7\t12,5 \t2,00 €\r\n",
       {{3, K::schillingAmount}, {3, K::blanksInAmount}}},
      {"blanks that change nothing", kToday + "GESAMT\tAA\tBB\r\n7\t 12,50 €\t12,50 \t2,00 €\r\n",
       {{3, K::schillingAmount}}},
      {"a point before two digits",
       kToday + "GESAMT\tAA\tBB\r\n7\t12.50 €\t1.250,00 €\r\n8\t1.250 €\t3,00 €\r\n",
       {{3, K::pointAmount}}},
      {"MISCH amounts are looked at too", kToday + "MISCH\tAA\r\n8\t40,00 €\t10\r\n", {{3, K::schillingAmount}}},
      {"no DATUM line", "GESAMT\tAA\r\n7\t1,00 €\r\n", {{0, K::noDatum}}},
      {"no header", kToday + "7\t1,00 €\r\n", {{0, K::noHeader}}},
      {"a period that ends before it starts",
       "DATUM\t31.12.2099\t1.1.2000\r\nGESAMT\tAA\r\n7\t1,00 €\r\n",
       {{1, K::reversedPeriod}}},
      {"a period without today",
       "DATUM\t1.1.2000\t31.12.2000\r\nGESAMT\tAA\r\n7\t1,00 €\r\n",
       {{1, K::periodNotToday}}},
  };
  for (const Case& c : cases) {
    Practice practice(c.rows);
    const auto beforehand = practice.preview(c.file);
    const FileReport& report = practice.read(c.file);
    EXPECT_EQ(WarningsOf(report), c.expected) << c.what;
    // Every one of them is known before the file is imported, in the same words.
    EXPECT_EQ(beforehand, Whole(report)) << c.what;
  }
}

// What the practice reads says what the program does with the line.
TEST(ChangeReportWarnings, SayWhatHappensToTheLine) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;  // of the file's only warning
  };
  const std::string today = GermanDate(Today());
  const Case cases[] = {
      {"a second DATUM line", kToday + "GESAMT\tAA\r\nDATUM\t1.1.2001\t31.12.2001\r\n",
       "Die zweite DATUM-Zeile „DATUM→1.1.2001→31.12.2001“ wird nicht beachtet: es gilt der Zeitraum der DATUM-Zeile "
       "1 (1.1.2000 bis 31.12.2099)."},
      {"a zero without euro sign", kToday + "GESAMT\tAA\r\n7\t0\r\n",
       "Der Betrag „0“ hat kein €-Zeichen; als Schilling wie als Euro ist er 0: der Preis wird 0,00 €."},
      {"a blank after the euro sign", kToday + "GESAMT\tAA\tBB\r\n7\t12,50 € \t2,00 €\r\n",
       "Der Betrag „12,50 € “ hat Leerzeichen am Rand; er wird ohne sie als 12,50 € gelesen. Nach den Regeln des "
       "Dateiformats wäre er 12,50 Schilling (0,9084 €); bitte entfernen Sie die Leerzeichen."},
      {"a blank after a whole euro amount", kToday + "GESAMT\tAA\tBB\r\n7\t12 € \t2,00 €\r\n",
       "Der Betrag „12 € “ hat Leerzeichen am Rand; er wird ohne sie als 12,00 € gelesen. Nach den Regeln des "
       "Dateiformats wäre er keine Zahl; bitte entfernen Sie die Leerzeichen."},
      {"a period without today", "DATUM\t1.1.2000\t31.12.2000\r\nGESAMT\tAA\r\n7\t1,00 €\r\n",
       "Der Zeitraum 1.1.2000 bis 31.12.2000 enthält das heutige Datum (" + today +
           ") nicht: es werden keine Preise in Tarife eingetragen; die Behandlungen des Zeitraums werden neu bewertet, "
           "und Schilling-Aufschläge der Leistungen der Datei werden in Tarife in Euro umgerechnet."},
      {"a reversed period", "DATUM\t31.12.2099\t1.1.2000\r\nGESAMT\tAA\r\n7\t1,00 €\r\n",
       "Der Zeitraum endet vor seinem Beginn (31.12.2099 bis 1.1.2000): es werden keine Preise in Tarife eingetragen "
       "und keine Behandlung wird neu bewertet; nur Schilling-Aufschläge der Leistungen der Datei werden in Tarife in "
       "Euro umgerechnet."},
  };
  for (const Case& c : cases) {
    Practice practice;
    const FileReport& report = practice.read(c.file);
    ASSERT_EQ(report.warnings().size(), 1u) << c.what;
    EXPECT_EQ(report.warnings()[0].text, c.text) << c.what;
  }
}

TEST(ChangeReportWarnings, ThePreviewStopsQuietlyAtAConversionErrorAndCountsTheLines) {
  Practice practice;
  TextFile file = TextFile::FromBytes(kToday + "GESAMT\tXX\r\n7\t1,0x €\r\n8\t1.50 €\r\n", "tarif1.txt");
  const FilePreview preview = PreviewTariffFile(file, ReaderState{}, KnownKassen{{"AA"}, {}});
  ASSERT_EQ(preview.warnings.size(), 1u);  // the unknown group, and nothing from the line after the error
  EXPECT_EQ(preview.warnings[0].kind, WarningKind::unknownGroup);
  EXPECT_EQ(preview.lines, 4);
  EXPECT_EQ(file.lineNumber(), 0);  // rewound for the import
  // Without the Kassen no group is judged.
  TextFile again = TextFile::FromBytes(kToday + "GESAMT\tXX\r\n7\t1,00 €\r\n", "tarif1.txt");
  EXPECT_TRUE(PreviewTariffFile(again, ReaderState{}, std::nullopt).warnings.empty());
}

TEST(ChangeReportWarnings, ServiceLinesBeforeAnyHeaderOfTheirFileUseThePreviousOne) {
  Practice practice;
  EXPECT_EQ(WarningsOf(practice.read(kToday + "GESAMT\tAA\r\n7\t1,00 €\r\n")), Found{});
  const auto beforehand = practice.preview(kToday + "7\t2,00 €\r\n8\t2,00 €\r\n");
  const FileReport& second = practice.read(kToday + "7\t2,00 €\r\n8\t2,00 €\r\n", "tarif2.txt");
  EXPECT_EQ(beforehand, Whole(second));
  EXPECT_EQ(WarningsOf(second), (Found{{2, WarningKind::previousHeader}}));
  ASSERT_EQ(second.tarife().size(), 2u);  // it did change rows, with the old header
}

TEST(ChangeReportWarnings, GoToTheUserAsTheyAriseWithDatabaseFileAndLine) {
  Practice practice;
  practice.read(kToday + "GESAMT\tXX\r\n7\t1,00 €\r\nGESMAT\tA\x1b[2J\r\n");
  EXPECT_EQ(practice.ui.warnings,
            (std::vector<std::string>{
                "W:\\Quintaro\\Quintaro.mdb, tarif1.txt, Zeile 2: Die Spaltengruppe „XX“ passt zu keiner Kasse; "
                "ihre Preise werden nicht eingespielt.",
                "W:\\Quintaro\\Quintaro.mdb, tarif1.txt, Zeile 4: Die Zeile „GESMAT→A␛[2J“ wird nicht beachtet: sie "
                "ist weder Kopfzeile (GESAMT, MISCH) noch Leistungszeile."}));
}

TEST(ChangeReportTarife, UpdatedRowsKeepTheirOldPricesAndAddedRowsHaveNone) {
  Practice practice(
      "INSERT INTO Tarife VALUES (1, 7, '2000-01-01', 10, 2, 0, 1, 'EUR');"
      "INSERT INTO Tarife VALUES (2, 7, '2000-01-01', NULL, NULL, 0, NULL, 'EUR');");
  const FileReport& report = practice.read(kToday + "GESAMT\tAA\tBB\r\n7\t12,50 €\t13,40 €\r\n8\t1,00 €\t2,00 €\r\n");
  ASSERT_EQ(report.tarife().size(), 4u);
  const TarifeChange& updated = report.tarife()[0];
  EXPECT_FALSE(updated.added);
  EXPECT_EQ(updated.kasseNr, 1);
  EXPECT_EQ(updated.leistungNr, 7);
  EXPECT_EQ(updated.giltAb, (Date{2000, 1, 1}));
  EXPECT_EQ(updated.oldKassepreis, Money::FromWhole(10));
  EXPECT_EQ(updated.oldPrivatpreis, Money::FromWhole(2));
  EXPECT_EQ(updated.oldMischleistung, 1);
  EXPECT_EQ(updated.kassepreis, Money::FromUnits(125000));
  EXPECT_EQ(updated.privatpreis, Money{});
  EXPECT_EQ(updated.mischleistung, 0);
  const TarifeChange& empty = report.tarife()[1];
  EXPECT_FALSE(empty.added);
  EXPECT_EQ(empty.oldKassepreis, std::nullopt);
  EXPECT_EQ(empty.oldMischleistung, std::nullopt);
  EXPECT_TRUE(report.tarife()[2].added);
  EXPECT_EQ(report.tarife()[2].oldKassepreis, std::nullopt);
  EXPECT_EQ(report.kuerzel(1), "AA");
  EXPECT_EQ(report.kuerzel(2), "BB");
  EXPECT_EQ(report.tarifeAdded(), 2);
  EXPECT_EQ(report.tarifeUpdated(), 2);
}

TEST(ChangeReportTarife, TheSameKasseAndServiceTwiceIsOneRowWithTheLastPrices) {
  Practice practice("INSERT INTO Tarife VALUES (2, 7, '2000-01-01', 10, 0, 0, 0, 'EUR');");
  const FileReport& report = practice.read(kToday + "GESAMT\tAA\tBB\r\n7\t1,00 €\t2,00 €\r\n7\t3,00 €\t4,00 €\r\n");
  ASSERT_EQ(report.tarife().size(), 2u);
  EXPECT_TRUE(report.tarife()[0].added);
  EXPECT_EQ(report.tarife()[0].kassepreis, Money::FromWhole(3));
  EXPECT_FALSE(report.tarife()[1].added);
  EXPECT_EQ(report.tarife()[1].oldKassepreis, Money::FromWhole(10));  // before the file, not after line 2
  EXPECT_EQ(report.tarife()[1].kassepreis, Money::FromWhole(4));
}

TEST(ChangeReportTarife, EveryKasseOfAGroupHasItsAbbreviation) {
  Practice practice("INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (3, 'Cc');");
  const FileReport& report = practice.read(kToday + "GESAMT\tAA,BB,CC\r\n7\t1,00 €\r\n");
  ASSERT_EQ(report.tarife().size(), 3u);
  EXPECT_EQ(report.kuerzel(1), "AA");
  EXPECT_EQ(report.kuerzel(2), "BB");
  EXPECT_EQ(report.kuerzel(3), "Cc");  // as the Kasse spells it
  EXPECT_EQ(report.kuerzel(4), "");
}

TEST(ChangeReportTarife, KasseZeroIsReportedLikeAnyOther) {
  Practice practice("INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (0, 'ALLE');");
  const FileReport& report = practice.read(kToday + "GESAMT\tALLE\r\n7\t1,00 €\r\n7\t2,00 €\r\n");
  ASSERT_EQ(report.tarife().size(), 1u);
  EXPECT_TRUE(report.tarife()[0].added);
  EXPECT_EQ(report.tarife()[0].kasseNr, 0);
  EXPECT_EQ(report.tarife()[0].kassepreis, Money::FromWhole(2));
}

TEST(ChangeReportCounts, TreatmentsRepricedSurchargesAndHousekeeping) {
  Practice practice(
      "INSERT INTO Tarife VALUES (1, 7, '2000-01-01', 10, 0, 13.7603, 0, 'ATS'), (1, 7, '1999-01-01', 10, 0, 1, 0, "
      "NULL);"
      "INSERT INTO Behandlungen (KasseNr, LeistungNr, LeistungsArt, Datum, AbzurechnenKasse, AbgerechnetKasse,"
      " FlagGelöscht) VALUES (1, 7, 0, '2020-01-01', 1, 0, 0), (1, 7, 0, '2020-02-01', 1, 0, 0),"
      " (1, 84, 0, '1999-10-15', 1, 0, 0), (2, 7, 0, '2020-01-01', 1, 1, 0), (2, 7, 0, '2020-01-01', 1, 0, 1);"
      "INSERT INTO Einstellungen VALUES ('Laufnummer', '1');");
  const FileReport& report =
      practice.read(kToday + "GESAMT\tAA\tBB\r\n7\t1,00 €\t2,00 €\r\n84\t1,00 €\t2,00 €\r\n7\t1,00 €\t2,00 €\r\n");
  EXPECT_EQ(report.surcharges(), 2);
  ASSERT_EQ(report.repricings().size(), 4u);
  const Repricing& first = report.repricings()[0];
  EXPECT_EQ(first.kasseNr, 1);
  EXPECT_EQ(first.leistungNr, 7);
  EXPECT_EQ(first.treatments, 2);  // the second line repriced the same two again
  EXPECT_EQ(first.from, (Date{2000, 1, 1}));
  EXPECT_EQ(report.repricings()[1].treatments, 0);  // Kasse 2: billed, and deleted by the housekeeping
  EXPECT_EQ(report.repricings()[2].leistungNr, 84);
  EXPECT_EQ(report.repricings()[2].from, (Date{1999, 10, 1}));
  EXPECT_EQ(report.repricings()[2].treatments, 1);
  EXPECT_EQ(report.treatmentsRepriced(), 3);

  auto rowsOf = [&](const std::string& statement) {
    for (const Housekeeping& step : report.housekeepingSteps()) {
      if (step.statement == statement) return step.rows;
    }
    return int64_t{-1};
  };
  EXPECT_EQ(rowsOf("DELETE   FROM Einstellungen WHERE Einstellung LIKE 'Laufnummer'"), 1);
  EXPECT_EQ(rowsOf("DELETE FROM Behandlungen WHERE FlagGelöscht"), 1);
  EXPECT_EQ(rowsOf("SELECT * INTO TarifeAlt FROM Tarife"), 2);
  EXPECT_EQ(rowsOf("DROP TABLE TarifeAlt"), -1);  // there was none: the step failed and is not listed
}

TEST(ChangeReportCounts, AFailingRepricingIsNotedWithTheNumberOfItsBox) {
  Practice practice("ALTER TABLE Behandlungen DROP COLUMN Währung;");
  const FileReport& report = practice.read(kToday + "GESAMT\tAA\r\n7\t1,00 €\r\n");
  ASSERT_EQ(report.repricings().size(), 1u);
  EXPECT_EQ(report.repricings()[0].failedWith, 3001);
  ASSERT_EQ(practice.ui.boxes.size(), 1u);
  EXPECT_EQ(practice.ui.boxes[0].text, "3001");
}

TEST(ChangeReport, WithoutDetailsOnlyTheOutcomeIsKept) {
  test::TempDir dir;
  test::CreatePracticeDatabase(dir / "q.mdb", "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');");
  test::ScriptedUi ui;
  ChangeReport reports(false, false, &ui);
  FileReport& report = reports.startFile("W:\\Q\\q.mdb", "tarif.txt");
  std::unique_ptr<db::Database> db = db::Database::Open(dir / "q.mdb");
  db->beginTrans();
  PrepareDatabase(*db, report);
  ReaderState state;
  TextFile file = TextFile::FromBytes(kToday + "GESAMT\tAA\tXX\r\n7\t1,00 €\t172\r\n", "tarif.txt");
  ReadTariffFile(*db, file, state, ui, report);
  report.committed();
  EXPECT_TRUE(report.warnings().empty());
  EXPECT_TRUE(report.tarife().empty());
  EXPECT_TRUE(report.repricings().empty());
  EXPECT_TRUE(report.housekeepingSteps().empty());
  EXPECT_TRUE(ui.warnings.empty());
  EXPECT_EQ(report.outcome(), Outcome::committed);
}

}  // namespace
}  // namespace tu
