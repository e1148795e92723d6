// Broken tariff files (tests/corpus) through the program: each one is either
// imported correctly or ends with a numbered error that names the file and
// line, exit status 1 and the database as it was; none crashes or hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* kRows =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB'), (3, 'ÄK'), (11, 'K1'), (12, 'K2'), (13, 'K3'),"
    " (40000, 'GROSS');"
    "INSERT INTO Einstellungen VALUES ('Laufnummer', '17');"
    "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');"
    "INSERT INTO Behandlungen (KasseNr, LeistungNr, Datum, GesamtPreis, KassenPreis) VALUES (1, 7, '2020-05-05', 1, "
    "1);";

// The files' period starts on 1 January 2000; these are the Tarife rows of
// that date, KasseNr|LeistungNr|KassePreis|PrivatPreis|AufschlagPreis|MischLeistung|Währung.
const char* kNewRows =
    "SELECT KasseNr, LeistungNr, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung"
    " FROM Tarife WHERE GiltAb = '2000-01-01' ORDER BY KasseNr, LeistungNr";

using Rows = std::vector<std::string>;
const Rows kAaBb = {"1|7|12.5|0|0|0|EUR", "2|7|13.4|0|0|0|EUR"};

struct Case {
  const char* file;  // in tests/corpus
  // An import: the Tarife rows it adds. An error: its number, the line and
  // the start of what the description says after the line number.
  int error;
  int line;
  std::string what;
  Rows rows;
};

Case Imports(const char* file, Rows rows) { return Case{file, 0, 0, "", std::move(rows)}; }
// An error whose description goes on with `what` after the line number.
Case FailsSaying(const char* file, int error, int line, std::string what) {
  return Case{file, error, line, std::move(what), {}};
}
// An error quoting the start of the offending text.
Case Fails(const char* file, int error, int line, std::string text) {
  return FailsSaying(file, error, line, "\"" + std::move(text));
}
// An amount missing in `column` of the line.
Case Misses(const char* file, int line, int column) {
  return Case{file, 13, line, "Betrag für Spalte " + std::to_string(column) + " fehlt)", {}};
}

const Case kCases[] = {
    Imports("empty.txt", {}),
    Imports("bom_only.txt", {}),
    Imports("no_datum.txt", {}),
    Fails("datum_one_date.txt", 13, 1, "1.1.2000"),
    Fails("datum_31_february.txt", 13, 1, "31.2.2026"),
    Fails("datum_text.txt", 13, 1, "ab heute"),
    Misses("fewer_amounts.txt", 4, 3),
    Imports("more_amounts.txt", kAaBb),
    Fails("amount_euro_sign_only.txt", 13, 3, "€"),
    Fails("amount_two_commas.txt", 13, 3, "1,2,3"),
    // Only two decimals count, whatever follows them; without "€" it is
    // schilling: 12.50 ATS.
    Imports("amount_dollar.txt", {"1|7|0.9084|0|0|0|EUR", "2|7|13.4|0|0|0|EUR"}),
    Imports("amount_negative_cent.txt", {"1|7|-0.01|0|0|0|EUR", "2|7|13.4|0|0|0|EUR"}),
    // A dash for the decimals: whole euro and whole schilling (172 ATS and 5 ATS).
    Imports("amount_whole_euro_dash.txt",
            {"1|7|12|0|0|0|EUR", "1|8|12|0|0|0|EUR", "2|7|12.4997|0|0|0|EUR", "2|8|0.3634|0|0|0|EUR"}),
    // "," is the decimal separator: 9.99 ATS.
    Imports("amount_commas_as_thousands.txt", {"1|7|0.726|0|0|0|EUR", "2|7|13.4|0|0|0|EUR"}),
    // Beyond what a statement can carry.
    Fails("amount_points_as_thousands.txt", 6, 3, "9.999.999 €"),
    Fails("amount_points_as_thousands_schilling.txt", 6, 3, "9.999.999"),
    Fails("service_40000.txt", 6, 4, "40000"),
    FailsSaying("kasse_40000.txt", 6, 3, "KasseNr 40000 der Kasse \"GROSS\")"),
    // The Kasse's part, the full price less a negative private part, is
    // beyond the range of Money.
    Fails("misch_kasse_part_overflow.txt", 6, 3, "922.337.203.685.477,58 €\t-922.337.203.685.477,58 €\")"),
    Imports("service_negative.txt", kAaBb),
    Imports("nul_in_comment.txt", kAaBb),
    Fails("nul_in_amount.txt", 13, 3, std::string("12,5\0", 5)),
    // "AA\0" is no Kasse.
    Imports("nul_in_header.txt", {"2|7|13.4|0|0|0|EUR"}),
    Imports("long_line.txt", kAaBb),
    Fails("long_amount.txt", 6, 3, "1111111111"),
    // Not UTF-8 as a whole, so Windows-1252: 0x80 is "€", 0xC4 "Ä".
    Imports("utf8_and_cp1252.txt", {"1|7|12.5|0|0|0|EUR", "3|7|13.4|0|0|0|EUR"}),
    // Saved as "Unicode": UTF-16 with a byte-order mark.
    Imports("utf16le.txt", kAaBb),
    Imports("utf16be.txt", kAaBb),
    Imports("cr_only.txt", kAaBb),
    Imports("lf_only.txt", kAaBb),
    Imports("header_200_groups.txt", {"11|7|1|0|0|0|EUR", "12|7|2|0|0|0|EUR", "13|7|3|0|0|0|EUR"}),
};

class BadFilesTest : public ::testing::Test {
 protected:
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  test::TempDir temp_;
};

TEST_F(BadFilesTest, EachFileImportsCorrectlyOrFailsWithANumberedErrorAndChangesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(temp_ / "W");
    fs::create_directories(temp_ / "cwd");
    test::CreatePracticeDatabase(database(), kRows);
    const std::string name = std::string("tarif-") + c.file;
    fs::create_directories(temp_ / "W/Quintaro/Updates");
    fs::copy_file(std::string(TARIFUPDATE_CORPUS) + "/" + c.file, temp_ / ("W/Quintaro/Updates/" + name));
    const Rows before = test::DumpDatabase(database());

    test::ProgramRun run({"--console", "--yes"}, {"TARIFUPDATE_DRIVE_W=" + (temp_ / "W"), "COMPUTERNAME=PRAXIS"},
                         temp_ / "cwd");
    const test::RunOutcome outcome = run.wait(60s);
    ASSERT_FALSE(outcome.timedOut) << "hangs";
    ASSERT_EQ(outcome.signal, 0) << "crashes";
    EXPECT_EQ(test::QueryValue(database(), "PRAGMA integrity_check"), "ok");

    if (c.error == 0) {
      EXPECT_EQ(outcome.status, 0) << outcome.out.substr(0, 2000);
      EXPECT_NE(outcome.out.find("Fertig!"), std::string::npos);
      EXPECT_EQ(test::Query(database(), kNewRows), c.rows);
    } else {
      EXPECT_EQ(outcome.status, 1);
      const std::string report = "[Stopp] Tarifupdate\nLaufzeitfehler " + std::to_string(c.error) + ": ";
      const size_t at = outcome.out.find(report);
      ASSERT_NE(at, std::string::npos) << outcome.out.substr(0, 2000);
      const std::string where = "(" + name + ", Zeile " + std::to_string(c.line) + ": " + c.what;
      EXPECT_NE(outcome.out.find(where, at), std::string::npos)
          << "expected " << where << " in " << outcome.out.substr(at, 300);
      EXPECT_EQ(outcome.out.find("Fertig!"), std::string::npos);
      EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(database())), "");
    }
  }
}

}  // namespace
}  // namespace tu
