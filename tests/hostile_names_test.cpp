// Abbreviations of Kassen and names of tariff files that look like SQL or
// shell text are data: they never change a statement or a path, Kassen and
// Tarife survive them, and a Kasse is found exactly when a file names it.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/dates.h"
#include "os/env.h"
#include "tests/engines.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;

// No "," and no TAB: those separate the abbreviations of a header.
const std::vector<std::string> kHostileKuerzel = {
    "x'); DROP TABLE Tarife; --",
    "\"; DELETE FROM Kassen; --",
    "O'Brien",
    "a;b",
    "' OR '1'='1",
    "[Kassen]",
    "*",
    "%",
    "?",
    "\\",
    "$(touch pwned)",
};

std::string Literal(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// Kasse i + 1 for each hostile abbreviation, and Kasse 99 "PLAIN", which no
// file names.
std::string Rows() {
  std::string rows = "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (99, 'PLAIN');";
  for (size_t i = 0; i < kHostileKuerzel.size(); ++i) {
    rows += "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (" + std::to_string(i + 1) + ", " +
            Literal(kHostileKuerzel[i]) + ");";
  }
  return rows + "INSERT INTO Tarife VALUES (99, 7, '2005-01-01', 10, 0, 0, 0, 'EUR');";
}

// A file of this year: one column per hostile abbreviation, Kasse i + 1 at
// i + 1 euro; the first two share a column with a piece that names no Kasse
// but would match all of them if it became SQL.
std::string TariffFile() {
  const std::string year = std::to_string(Today().year);
  std::string header = "GESAMT\t" + kHostileKuerzel[0] + "," + kHostileKuerzel[1] + ",' OR 1=1 --";
  std::string line = "7\t1,00 €";
  for (size_t i = 2; i < kHostileKuerzel.size(); ++i) {
    header += "\t" + kHostileKuerzel[i];
    line += "\t" + std::to_string(i + 1) + ",00 €";
  }
  return "DATUM\t1.1." + year + "\t31.12." + year + "\r\n" + header + "\r\n" + line + "\r\n";
}

std::vector<std::string> ExpectedTarife() {
  const std::string from = Date{Today().year, 1, 1}.iso();
  std::vector<std::string> rows;
  for (size_t i = 0; i < kHostileKuerzel.size(); ++i) {
    const size_t price = i < 2 ? 1 : i + 1;
    rows.push_back(std::to_string(i + 1) + "|7|" + from + "|" + std::to_string(price));
  }
  rows.push_back("99|7|2005-01-01|10");
  return rows;
}

// On both engines.
class HostileNames : public ::testing::TestWithParam<test::Engine> {};

TEST_P(HostileNames, AbbreviationsAndFileNamesAreData) {
  const std::vector<std::string> fileNames = {
      "tarif x'); DROP TABLE Tarife; --.txt",
      "tarif\"; DELETE FROM Kassen; --.txt",
      "tarif$(touch pwned);`touch pwned`.txt",
      "tarif %s%n%x.txt",
      "tarif' OR '1'='1.txt",
  };
  for (const std::string& name : fileNames) {
    SCOPED_TRACE(name);
    test::PracticeDrive drive(Rows(), GetParam());
    const std::vector<std::string> kassen = test::Query(drive.databasePath(), "SELECT * FROM Kassen ORDER BY KasseNr");
    drive.import(TariffFile(), name);

    ASSERT_EQ(drive.ui.boxes.size(), 2u);
    EXPECT_EQ(drive.ui.boxes[0].text,
              "Möchten Sie die Tarife " + name + " in die Datenbank W:\\Quintaro\\Quintaro.mdb einspielen)?");
    EXPECT_EQ(drive.ui.boxes[1].text, "Fertig!");
    EXPECT_EQ(test::Query(drive.databasePath(),
                          "SELECT KasseNr, LeistungNr, GiltAb, KassePreis FROM Tarife ORDER BY KasseNr, GiltAb"),
              ExpectedTarife());
    // Every Kasse is still there with its abbreviation; only the first Kasse
    // of each column is marked.
    EXPECT_EQ(test::Query(drive.databasePath(), "SELECT KasseNr, Kuerzel, Name FROM Kassen ORDER BY KasseNr").size(),
              kassen.size());
    for (size_t i = 0; i < kHostileKuerzel.size(); ++i) {
      EXPECT_EQ(
          test::QueryValue(drive.databasePath(),
                           "SELECT Kuerzel, Selected FROM Kassen WHERE KasseNr = " + std::to_string(i + 1)),
          kHostileKuerzel[i] + (i == 1 ? "|0" : "|1"));
    }
    EXPECT_EQ(test::QueryValue(drive.databasePath(), "SELECT Selected FROM Kassen WHERE KasseNr = 99"), "0");
    EXPECT_EQ(test::QueryValue(drive.databasePath(), "SELECT count(*) FROM TarifeAlt"), "1");
    EXPECT_FALSE(fs::exists("pwned"));
  }
}

// A file name that a Windows path cannot name (a backslash would read as a
// separator, and "..\" would lead elsewhere) is not offered at all.
TEST_P(HostileNames, FileNamesWithABackslashAreNotOffered) {
  test::PracticeDrive drive(Rows(), GetParam());
  test::WriteFile(drive.root() + "/Quintaro/other.txt", TariffFile());
  drive.import(TariffFile(), "tarif\\..\\..\\other.txt");
  ASSERT_EQ(drive.ui.boxes.size(), 1u);
  EXPECT_EQ(
      drive.ui.boxes[0].text,
      "Es ist kein Tarifupdate (*.txt) im W:\\Quintaro\\Updates Verzeichnis für W:\\Quintaro\\Quintaro.mdb vorhanden!");
  EXPECT_EQ(test::QueryValue(drive.databasePath(), "SELECT count(*) FROM Tarife"), "1");
}

INSTANTIATE_ON_ENGINES(HostileNames);

}  // namespace
}  // namespace tu
