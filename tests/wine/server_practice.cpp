#include "tests/wine/server_practice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dates.h"
#include "tests/demo_tariff.h"
#include "tools/practice_copy.h"

namespace tu::test {

ServerPractice::ServerPractice() {
  const std::string tariff = DemoTariffFile(Today().year);
  const std::string rows = ReadFile(TARIFUPDATE_DEMO_DATA);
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

std::unique_ptr<ProgramRun> ServerPractice::startLinux(const std::vector<std::string>& args) const {
  return std::make_unique<ProgramRun>(TARIFUPDATE_LINUX_EXE, args,
                                      std::vector<std::string>{"TARIFUPDATE_DRIVE_W=" + (temp_ / "linux")},
                                      linuxCwd());
}

std::vector<std::string> ServerPractice::serverRows() const { return tools::ServerRows(ConnectionOf(serverDatabase())); }

std::vector<std::string> ServerPractice::sqliteRows() const { return tools::SqliteRows(sqliteDatabase()); }

}  // namespace tu::test
