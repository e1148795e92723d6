#include "tests/wine/server_practice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/dates.h"
#include "base/text.h"
#include "os/env.h"
#include "tests/demo_tariff.h"
#include "tools/practice_copy.h"

namespace tu::test {

namespace {

// Treatments of `year`, so that the import reprices: unbilled ones (one at
// the doubled tariff, one with a private surcharge, one of a MISCH group)
// and a billed one, which keeps its prices.
std::string Treatments(int year) {
  const std::string y = std::to_string(year);
  return "INSERT INTO Behandlungen (PatientNr, KasseNr, LeistungNr, LeistungsArt, Datum, GesamtPreis, KassenPreis,"
         " PrivatAufschlag, DoppelterTarif, AbzurechnenKasse, AbgerechnetKasse, FlagGelöscht, Währung) VALUES"
         " (1, 1, 7, 0, '" + y + "-02-03', 10.90, 10.90, 0, 0, 1, 0, 0, 'EUR'),"
         " (1, 1, 7, 0, '" + y + "-03-04', 10.90, 10.90, 0, 1, 1, 0, 0, 'EUR'),"
         " (2, 2, 7, 2, '" + y + "-03-05', 12.90, 10.90, 2, 0, 1, 0, 0, 'EUR'),"
         " (2, 2, 7, 0, '" + y + "-01-20', 10.90, 10.90, 0, 0, 1, 1, 0, 'EUR'),"
         " (3, 4, 8, 0, '" + y + "-04-12', 30.00, 22.00, 0, 0, 1, 0, 0, 'EUR');";
}

}  // namespace

ServerPractice::ServerPractice() {
  const std::string tariff = DemoTariffFile(Today().year);
  const std::string rows = ReadFile(TARIFUPDATE_DEMO_DATA) + Treatments(Today().year);
  CreatePracticeDatabase(sqliteDatabase(), rows);
  CreatePracticeDatabase(serverDatabase(), rows, Engine::odbcPostgres);
  WriteFile(temp_ / "linux/Quintaro/Updates/tarif.txt", tariff);
  WriteFile(temp_ / "windows/Quintaro/Updates/tarif.txt", tariff);
  std::filesystem::create_directories(windowsCwd());
  std::filesystem::create_directories(linuxCwd());
  before_ = sqliteRows();
  // The copy onto the server keeps every row as the storage rules say.
  EXPECT_EQ(DumpDifference(before_, serverRows()), "");
}

void ServerPractice::writeTariffFile(const std::string& text) const {
  WriteFile(temp_ / "linux/Quintaro/Updates/tarif.txt", text);
  WriteFile(temp_ / "windows/Quintaro/Updates/tarif.txt", text);
}

std::unique_ptr<ProgramRun> ServerPractice::startLinux(const std::vector<std::string>& args) const {
  return std::make_unique<ProgramRun>(TARIFUPDATE_LINUX_EXE, args,
                                      std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp_ / "linux")},
                                      linuxCwd());
}

namespace {

// The rows without when and on which computer each file was stored: the
// Linux program and the Windows one store at their own second and under the
// names of their own systems.
std::vector<std::string> Comparable(std::vector<std::string> rows) {
  rows = WithoutStoredTimes(std::move(rows));
  for (std::string& row : rows) {
    if (row.size() <= 13 || !EqualsNoCase(row.substr(0, 13), "Tarifupdate: ")) continue;
    // Nr|Datei|Eingespielt|Rechner|...: the fourth field.
    size_t at = 0;
    for (int field = 0; field < 3 && at != std::string::npos; ++field) at = row.find('|', at + 1);
    if (at == std::string::npos) continue;
    const size_t end = row.find('|', at + 1);
    row.replace(at + 1, (end == std::string::npos ? row.size() : end) - at - 1, "<Rechner>");
  }
  return rows;
}

}  // namespace

std::vector<std::string> ServerPractice::serverRows() const {
  return Comparable(tools::ServerRows(ConnectionOf(serverDatabase())));
}

std::vector<std::string> ServerPractice::sqliteRows() const { return Comparable(tools::SqliteRows(sqliteDatabase())); }

}  // namespace tu::test
