// The storage gives out under the import: a write-protected database file, a
// journal that cannot be created, a disk that fills up. Each ends without a
// change to the database; the last two with a numbered error.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/program_run.h"
#include "tests/test_support.h"

namespace tu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Enough rows that the preparation (the backup table among it) and the file
// need pages of their own.
const char* kRows =
    "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA'), (2, 'BB');"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
    " INSERT INTO Tarife SELECT 1 + i % 2, i, '2005-01-01', 10, 0, 1.5, 0, 'EUR' FROM n;";

const char* kTariffFile =
    "DATUM\t1.1.2000\t31.12.2099\r\nGESAMT\tAA\tBB\r\n7\t12,50 €\t13,40 €\r\n8\t2,50 €\t3,40 €\r\n";

class StorageFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(temp_ / "cwd"); }
  void TearDown() override {
    if (mounted_) umount2(drive().c_str(), MNT_DETACH);
  }

  std::string drive() const { return temp_ / "W"; }
  std::string database() const { return temp_ / "W/Quintaro/Quintaro.mdb"; }
  void createPractice() {
    test::CreatePracticeDatabase(database(), kRows);
    test::WriteFile(temp_ / "W/Quintaro/Updates/tarif.txt", kTariffFile);
  }
  test::RunOutcome run(rlim_t fileSizeLimit = RLIM_INFINITY) {
    test::ProgramRun program({"--console", "--yes"}, {"TARIFUPDATE_DRIVE_W=" + drive(), "COMPUTERNAME=PRAXIS"},
                             temp_ / "cwd", fileSizeLimit);
    return program.wait(60s);
  }
  // Asserts the report of `error` and an exit status of 1.
  static void ExpectReport(const test::RunOutcome& outcome, const std::string& error) {
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_NE(outcome.out.find("[Stopp] Tarifupdate\nLaufzeitfehler " + error), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Fertig!"), std::string::npos);
  }

  test::TempDir temp_;
  bool mounted_ = false;
};

TEST_F(StorageFaultsTest, AWriteProtectedDatabaseIsNotOpenedAndUnattendedGivesUp) {
  createPractice();
  const auto before = test::DumpDatabase(database());
  fs::permissions(database(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const test::RunOutcome outcome = run();
  EXPECT_EQ(outcome.status, 3) << outcome.out;
  EXPECT_NE(outcome.err.find("nicht eingespielt in W:\\Quintaro\\Quintaro.mdb: tarif.txt (Die Datenbank "
                             "W:\\Quintaro\\Quintaro.mdb ist schreibgeschützt.)"),
            std::string::npos)
      << outcome.err;
  // No retry makes the file writable: the box says so once, without the
  // request to close the practice program.
  EXPECT_NE(outcome.out.find("[Stopp] Tarifupdate\nDie Datenbank W:\\Quintaro\\Quintaro.mdb ist schreibgeschützt.\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("[O]K / [A]bbrechen"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("Möchten Sie"), std::string::npos);
  fs::permissions(database(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(database())), "");
}

// Where the journal would go there is a link into a directory that does not
// exist: the journal cannot be created, for root as for anyone, just as in a
// directory without write permission.
TEST_F(StorageFaultsTest, AJournalThatCannotBeCreatedEndsWithAnErrorAndNoChange) {
  createPractice();
  const auto before = test::DumpDatabase(database());
  fs::create_symlink(temp_ / "no-such-directory/journal", database() + "-journal");
  const test::RunOutcome outcome = run();
  ExpectReport(outcome, "3014: Die Datenbank kann nicht geöffnet werden");
  fs::remove(database() + "-journal");
  EXPECT_EQ(test::QueryValue(database(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(database())), "");
}

// No file of the program may grow beyond the database's size at the start.
TEST_F(StorageFaultsTest, AFileSizeLimitEndsWithAnErrorAndNoChange) {
  createPractice();
  const auto before = test::DumpDatabase(database());
  const test::RunOutcome outcome = run(fs::file_size(database()));
  EXPECT_EQ(outcome.signal, 0);
  ExpectReport(outcome, "30");
  EXPECT_TRUE(outcome.out.find("Laufzeitfehler 3010: ") != std::string::npos ||
              outcome.out.find("Laufzeitfehler 3013: ") != std::string::npos)
      << outcome.out;
  EXPECT_EQ(test::QueryValue(database(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(database())), "");
}

// Drive W: on a small file system that is full but for a few pages.
TEST_F(StorageFaultsTest, AFullDiskEndsWithAnErrorAndNoChange) {
  fs::create_directories(drive());
  if (mount("tarifupdate-test", drive().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  }
  mounted_ = true;
  createPractice();
  const auto before = test::DumpDatabase(database());
  {
    std::ofstream filler(drive() + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  fs::resize_file(drive() + "/filler", fs::file_size(drive() + "/filler") - 2 * 4096);

  const test::RunOutcome outcome = run();
  ExpectReport(outcome, "3013: Der Datenträger ist voll");
  EXPECT_NE(outcome.out.find("\n\nDie Datei tarif.txt wurde nicht eingespielt; die Datenbank "
                             "W:\\Quintaro\\Quintaro.mdb ist unverändert.\nDer Datenträger ist voll: bitte schaffen "
                             "Sie Platz auf dem Laufwerk der Datenbank und starten Sie das Programm noch einmal.\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(test::QueryValue(database(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(test::DumpDifference(before, test::DumpDatabase(database())), "");
}

}  // namespace
}  // namespace tu
