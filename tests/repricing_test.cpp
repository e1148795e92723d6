// The repricing of unbilled treatments, through whole imports of tariff files
// and, where the import's housekeeping would hide the case, directly.
#include "import/repricing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/dates.h"
#include "import/change_report.h"
#include "import/reader.h"
#include "os/env.h"
#include "os/text_file.h"
#include "tests/database_wrapper.h"
#include "tests/engines.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

using test::DayMonthYear;
using test::PracticeDrive;
using test::Query;

const Date kToday = Today();
const Date kFrom{kToday.year, 1, 1};
const Date kTo{kToday.year, 12, 31};

std::string Datum(const Date& from, const Date& to) {
  return "DATUM\t" + DayMonthYear(from) + "\t" + DayMonthYear(to) + "\r\n";
}

const char* kKassen = "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (0, 'ALLE'), (1, 'AA'), (2, 'BB'), (3, 'CC');";

// One treatment row: Kasse, service, kind, date, double tariff, to bill,
// billed, private surcharge. Prices start at 1 and 1.
std::string Treatment(int nr, int kasse, int service, int kind, const Date& datum, int doppelt = 0, int abzurechnen = 1,
                      int abgerechnet = 0, const char* aufschlag = "0") {
  return "INSERT INTO Behandlungen (BehandlungNr, KasseNr, LeistungNr, LeistungsArt, Datum, GesamtPreis, KassenPreis, "
         "PrivatAufschlag, DoppelterTarif, AbzurechnenKasse, AbgerechnetKasse, FlagGelöscht, Währung) VALUES (" +
         std::to_string(nr) + "," + std::to_string(kasse) + "," + std::to_string(service) + "," + std::to_string(kind) +
         ",'" + datum.iso() + "',1,1," + aufschlag + "," + std::to_string(doppelt) + "," + std::to_string(abzurechnen) +
         "," + std::to_string(abgerechnet) + ",0,'ATS');";
}

// BehandlungNr|GesamtPreis|KassenPreis|Währung of every treatment.
std::vector<std::string> Prices(const std::string& database) {
  return Query(database, "SELECT BehandlungNr, GesamtPreis, KassenPreis, Währung FROM Behandlungen ORDER BY BehandlungNr");
}

// On both engines.
class RepriceTreatments : public ::testing::TestWithParam<test::Engine> {};

TEST_P(RepriceTreatments, RepricesOnlyUnbilledTreatmentsOfTheKasseServiceAndPeriod) {
  PracticeDrive drive(std::string(kKassen) +
                      Treatment(1, 1, 7, 0, kFrom) +                  // first day of the period
                      Treatment(2, 1, 7, 2, kTo) +                    // last day, kind 2
                      Treatment(3, 1, 7, 0, kTo.addDays(1)) +         // validEnd itself
                      Treatment(4, 1, 7, 0, kFrom.addDays(-1)) +      // before the period
                      Treatment(5, 1, 7, 1, kFrom) +                  // another kind
                      Treatment(6, 1, 7, 0, kFrom, 0, 0) +            // not to be billed to the Kasse
                      Treatment(7, 1, 7, 0, kFrom, 0, 1, 1) +         // already billed
                      Treatment(8, 2, 7, 0, kFrom) +                  // another Kasse
                      Treatment(9, 1, 8, 0, kFrom) +                  // another service
                      Treatment(10, 1, 7, 0, kFrom, 1, 1, 0, "2.5") + // double tariff with surcharge
                      Treatment(11, 1, 7, 0, kFrom, 0, 1, 0, "2.5"), GetParam());
  drive.import(Datum(kFrom, kTo) + "GESAMT\tAA\r\n7\t12,50 €\r\n");
  EXPECT_EQ(Prices(drive.databasePath()), (std::vector<std::string>{
                                              "1|12.5|12.5|EUR", "2|12.5|12.5|EUR", "3|1|1|ATS", "4|1|1|ATS",
                                              "5|1|1|ATS", "6|1|1|ATS", "7|1|1|ATS", "8|1|1|ATS", "9|1|1|ATS",
                                              "10|27.5|25|EUR", "11|15|12.5|EUR"}));
  const std::string status = "Leistung: 7 Beh 1 AA 12.5000 0";
  EXPECT_NE(std::find(drive.ui.statuses.begin(), drive.ui.statuses.end(), status), drive.ui.statuses.end());
}

TEST_P(RepriceTreatments, MischPricesSplitIntoTotalAndKassePart) {
  PracticeDrive drive(std::string(kKassen) + Treatment(1, 3, 8, 0, kFrom, 0, 1, 0, "1.25") +
                      Treatment(2, 3, 8, 0, kFrom, 1, 1, 0, "1.25"), GetParam());
  drive.import(Datum(kFrom, kTo) + "MISCH\tCC\t\r\n8\t40,00 €\t10,00 €\r\n");
  EXPECT_EQ(Prices(drive.databasePath()), (std::vector<std::string>{"1|41.25|30|EUR", "2|81.25|60|EUR"}));
}

TEST_P(RepriceTreatments, Service84ReachesBackThreeMonthsAcrossTheYear) {
  const Date from{kToday.year, 3, 15};
  const Date to{kToday.year + 1, 3, 14};
  PracticeDrive drive(std::string(kKassen) + Treatment(1, 1, 84, 0, Date{kToday.year - 1, 12, 15}) +
                      Treatment(2, 1, 84, 0, Date{kToday.year - 1, 12, 14}) + Treatment(3, 1, 7, 0, Date{kToday.year, 3, 14}) +
                      Treatment(4, 1, 120, 0, from), GetParam());
  drive.import(Datum(from, to) + "GESAMT\tAA\r\n84\t8,00 €\r\n7\t9,00 €\r\n120\t50,00 €\r\n");
  EXPECT_EQ(Prices(drive.databasePath()), (std::vector<std::string>{"1|8|8|EUR", "2|1|1|ATS", "3|1|1|ATS", "4|1|1|ATS"}));
}

TEST_P(RepriceTreatments, KasseZeroRepricesEveryKasseAboveZero) {
  PracticeDrive drive(std::string(kKassen) + Treatment(1, 0, 7, 0, kFrom) + Treatment(2, 1, 7, 0, kFrom) +
                      Treatment(3, 3, 7, 0, kFrom), GetParam());
  drive.import(Datum(kFrom, kTo) + "GESAMT\tALLE\r\n7\t12,50 €\r\n");
  EXPECT_EQ(Prices(drive.databasePath()), (std::vector<std::string>{"1|1|1|ATS", "2|12.5|12.5|EUR", "3|12.5|12.5|EUR"}));
}

TEST_P(RepriceTreatments, DeletedTreatmentsKeepTheirPrices) {
  // The import purges deleted treatments first; the statement itself leaves
  // them alone too.
  test::TempDir dir;
  const std::string path = dir / "praxis.mdb";
  test::CreatePracticeDatabase(path, Treatment(1, 1, 7, 0, kFrom) + Treatment(2, 1, 7, 0, kFrom) +
                                         "UPDATE Behandlungen SET FlagGelöscht = 1 WHERE BehandlungNr = 2;", GetParam());
  auto db = db::Database::Open(path);
  test::ScriptedUi ui;
  TariffUpdate update{1, 7, Money::FromWhole(20), Money{}, true, kFrom, kTo.addDays(1)};
  db->beginTrans();
  tu::RepriceTreatments(*db, ui, update, "AA");
  db->commitTrans();
  db->close();
  EXPECT_EQ(Prices(path), (std::vector<std::string>{"1|20|20|EUR", "2|1|1|ATS"}));
}

TEST_P(RepriceTreatments, AFailingStatementShowsItsNumberAndTheImportGoesOn) {
  // A database whose treatments lack the kind column: the statement fails.
  PracticeDrive drive(std::string(kKassen) + "ALTER TABLE Behandlungen DROP COLUMN LeistungsArt;", GetParam());
  drive.import(Datum(kFrom, kTo) + "GESAMT\tAA\r\n7\t12,50 €\r\n");
  ASSERT_EQ(drive.ui.boxes.size(), 3u);
  EXPECT_EQ(drive.ui.boxes[1].text, "3001");
  EXPECT_EQ(drive.ui.boxes[1].icon, Icon::none);
  EXPECT_EQ(drive.ui.boxes[1].buttons, Buttons::ok);
  EXPECT_EQ(drive.ui.boxes[2].text, "Fertig!");
  // The history of the same file was stored all the same.
  EXPECT_EQ(test::QueryValue(drive.databasePath(), "SELECT KassePreis FROM Tarife"), "12.5");
}

// The repricings after a file's first are carried out together at its end;
// Kasse 0's, which takes every Kasse, still follows those before it and
// comes before those after it.
TEST_P(RepriceTreatments, KasseZeroComesBetweenTheRepricingsBeforeAndAfterIt) {
  PracticeDrive drive(std::string(kKassen) + Treatment(1, 1, 7, 0, kFrom) + Treatment(2, 2, 7, 0, kFrom) +
                          Treatment(3, 3, 7, 0, kFrom), GetParam());
  drive.import(Datum(kFrom, kTo) + "GESAMT\tAA\tCC\r\n7\t10,00 €\t11,00 €\r\nGESAMT\tALLE\r\n7\t20,00 €\r\n"
               "GESAMT\tBB\r\n7\t30,00 €\r\n");
  EXPECT_EQ(Prices(drive.databasePath()), (std::vector<std::string>{"1|20|20|EUR", "2|30|30|EUR", "3|20|20|EUR"}));
}

// Records the repricing statements the import carries out.
class RepricingsSeen : public test::DatabaseWrapper {
 public:
  using DatabaseWrapper::DatabaseWrapper;
  int64_t execute(std::string_view sql, int options) override {
    if (sql.rfind("UPDATE Behandlungen", 0) == 0) seen.push_back(std::string(sql.substr(0, 30)));
    return DatabaseWrapper::execute(sql, options);
  }
  std::vector<std::string> seen;
};

// After a file's first repricing, which runs at once, the others go
// together in one statement over the prices, the last one of each Kasse and
// service counting, and they leave the rows that one after the other leaves.
TEST_P(RepriceTreatments, AfterTheFirstTheRepricingsOfAFileGoTogether) {
  test::TempDir dir;
  const std::string path = dir / "praxis.mdb";
  test::CreatePracticeDatabase(path, std::string(kKassen) + Treatment(1, 1, 7, 0, kFrom) + Treatment(2, 2, 7, 0, kFrom) +
                                         Treatment(3, 1, 8, 0, kFrom, 1) + Treatment(4, 2, 8, 0, kFrom) +
                                         Treatment(5, 3, 8, 0, kFrom),
                               GetParam());
  RepricingsSeen db(db::Database::Open(path));
  test::ScriptedUi ui;
  ReaderState state;
  TextFile file = TextFile::FromBytes(Datum(kFrom, kTo) + "GESAMT\tAA\tBB\r\n7\t10,00 €\t20,00 €\r\n"
                                          "8\t11,00 €\t21,00 €\r\n8\t12,00 €\t22,00 €\r\n",
                                      "tarif.txt");
  db.beginTrans();
  FileReport report("", "tarif.txt", true, nullptr);
  ReadTariffFile(db, file, state, ui, report);
  db.commitTrans();
  db.close();
  EXPECT_EQ(db.seen, (std::vector<std::string>{"UPDATE Behandlungen   SET Gesa", "UPDATE Behandlungen INNER JOIN"}));
  EXPECT_EQ(Prices(path),
            (std::vector<std::string>{"1|10|10|EUR", "2|20|20|EUR", "3|24|24|EUR", "4|22|22|EUR", "5|1|1|ATS"}));
  std::vector<std::string> counts;
  for (const Repricing& r : report.repricings())
    counts.push_back(std::to_string(r.kasseNr) + "/" + std::to_string(r.leistungNr) + ":" + std::to_string(r.treatments));
  EXPECT_EQ(counts, (std::vector<std::string>{"1/7:1", "2/7:1", "1/8:1", "2/8:1"}));
}

INSTANTIATE_ON_ENGINES(RepriceTreatments);

// A repricing that fails for its own treatments alone, after a first one
// that succeeded: the repricings carried out together fail with it and
// leave nothing, and each then runs by itself, as it would have, with its
// box where it fails.
TEST(RepriceTreatmentsTogether, AFailureOfOneKasseLeavesTheOthersRepriced) {
  PracticeDrive drive(std::string(kKassen) + Treatment(1, 1, 7, 0, kFrom) + Treatment(2, 2, 7, 0, kFrom) +
                      Treatment(3, 1, 8, 0, kFrom) + Treatment(4, 2, 8, 0, kFrom) +
                      "CREATE TRIGGER Gesperrt BEFORE UPDATE OF GesamtPreis ON Behandlungen WHEN NEW.KasseNr = 2 "
                      "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;");
  drive.import(Datum(kFrom, kTo) + "GESAMT\tAA\tBB\r\n7\t10,00 €\t20,00 €\r\n8\t11,00 €\t21,00 €\r\n");
  EXPECT_EQ(Prices(drive.databasePath()),
            (std::vector<std::string>{"1|10|10|EUR", "2|1|1|ATS", "3|11|11|EUR", "4|1|1|ATS"}));
  std::vector<std::string> boxes;
  for (const test::ShownBox& box : drive.ui.boxes) boxes.push_back(box.text);
  EXPECT_EQ(boxes, (std::vector<std::string>{boxes.front(), "3019", "3019", "Fertig!"}));  // the constraint
  EXPECT_EQ(test::Query(drive.databasePath(), "SELECT name FROM sqlite_schema WHERE name IN ('TarifupdatePreise', 'TarifupdateAnzahl')"),
            std::vector<std::string>{});
}

// On the console the box of a failed repricing stands where it stood when
// every statement waited for its result: after the Kasse's prices and
// before the next Kasse's, on either engine; the server sends the
// repricings with its next round trip.
TEST(RepriceTreatmentsOnTheConsole, AFailedRepricingShowsItsBoxWhereItBelongs) {
  const std::string file = Datum(kFrom, kTo) + "GESAMT\tAA,BB\tCC\r\n7\t12,50 €\t13,00 €\r\n8\t1,00 €\t2,00 €\r\n";
  std::vector<std::string> outputs;
  for (test::Engine engine : {test::Engine::sqlite, test::Engine::postgres}) {
    test::TempDir temp;
    test::CreatePracticeDatabase(temp / "W/Quintaro/Quintaro.mdb",
                                 std::string(kKassen) + "ALTER TABLE Behandlungen DROP COLUMN LeistungsArt;", engine);
    test::WriteFile(temp / "W/Quintaro/Updates/tarif.txt", file);
    std::filesystem::create_directories(temp / "cwd");
    const test::RunOutcome run = test::RunToEnd(
        {"--console", "--yes"}, {"TARIFUPDATE_DRIVE_W=" + (temp / "W"), "COMPUTERNAME=PRAXIS"}, "", temp / "cwd");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    outputs.push_back(run.out);
  }
  const std::string box = "[Info] Tarifupdate\n3001\n[O]K: OK\n";
  const std::string& out = outputs.front();
  const size_t header = out.find("GESAMT\t");
  ASSERT_NE(header, std::string::npos) << out;
  EXPECT_EQ(out.substr(header), "GESAMT\tAA,BB\tCC\n7\t12,50 €\t13,00 €\n007 001 12.5000\n" + box +
                                    "007 002 12.5000\n" + box + "007 003 13\n" + box + "8\t1,00 €\t2,00 €\n008 001 1\n" +
                                    box + "008 002 1\n" + box + "008 003 2\n" + box +
                                    "[Info] Tarifupdate\nFertig!\n[O]K: OK\n" +
                                    // The run's summary, after the last box.
                                    "W:\\Quintaro\\Quintaro.mdb: tarif.txt gespeichert (Tarife neu: 6, Tarife "
                                    "geändert: 0, Behandlungen neu bewertet: 0)\n");
  EXPECT_EQ(outputs[1], out);
}

}  // namespace
}  // namespace tu
