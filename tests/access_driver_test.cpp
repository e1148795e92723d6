// The Access driver: chosen from those installed by what it is, the file's
// format read from its header, and each cause of a failed open with the
// box or the close-the-program prompt it gets, through the import with the
// recording driver (tests/recording_driver) failing as the Access driver
// does.
#include "db/odbc/access_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/dates.h"
#include "import/import_tariffs.h"
#include "os/drives.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

#if TARIFUPDATE_HAVE_ODBC

namespace tu {
namespace {

using db::odbc::AccessFormat;

constexpr const char* kJetGerman = "Microsoft Access-Treiber (*.mdb)";
constexpr const char* kJetEnglish = "Microsoft Access Driver (*.mdb)";
constexpr const char* kAce = "Microsoft Access Driver (*.mdb, *.accdb)";

// The first bytes of an Access file: the engine's name at byte 4, the
// version at byte 0x14.
std::string AccessFile(const std::string& engine, char version) {
  std::string bytes(4096, '\0');
  bytes.replace(0, 4, std::string("\0\1\0\0", 4));
  bytes.replace(4, 15, engine);
  bytes[0x14] = version;
  return bytes;
}

TEST(AccessDriver, TheFileFormatIsReadFromTheHeader) {
  test::TempDir dir;
  const struct {
    std::string bytes;
    AccessFormat format;
  } cases[] = {
      {AccessFile("Standard Jet DB", 0), AccessFormat::jet3},
      {AccessFile("Standard Jet DB", 1), AccessFormat::jet4},
      {AccessFile("Standard ACE DB", 2), AccessFormat::ace},
      {AccessFile("Standard ACE DB", 5), AccessFormat::ace},
      {AccessFile("Standard Jet DB", 7), AccessFormat::unknown},
      {"Standard", AccessFormat::unknown},
  };
  for (const auto& c : cases) {
    test::WriteFile(dir / "x.mdb", c.bytes);
    EXPECT_EQ(db::odbc::AccessFormatOf(dir / "x.mdb"), c.format) << static_cast<int>(c.bytes.size());
  }
}

TEST(AccessDriver, TheJetDriverInAnyLanguageComesFirstForAnMdbAndAnAccdbNeedsAce) {
  const std::vector<std::string> german = {"SQL Server", "Microsoft dBase-Treiber (*.dbf)", kJetGerman};
  const std::vector<std::string> both = {kAce, "PostgreSQL Unicode", kJetEnglish};
  const struct {
    std::string label;
    std::vector<std::string> installed;
    AccessFormat format;
    std::string setting;
    std::optional<std::string> chosen;
  } cases[] = {
      {"German Jet alone", german, AccessFormat::jet4, "", kJetGerman},
      {"Access 97 on Jet", german, AccessFormat::jet3, "", kJetGerman},
      {"Jet before ACE", both, AccessFormat::jet4, "", kJetEnglish},
      {"ACE alone", {"PostgreSQL Unicode", kAce}, AccessFormat::jet4, "", kAce},
      {"an .accdb on ACE", both, AccessFormat::ace, "", kAce},
      {"an .accdb without ACE", german, AccessFormat::ace, "", std::nullopt},
      {"no Access driver", {"SQL Server", "Microsoft Excel Driver (*.xls)"}, AccessFormat::jet4, "", std::nullopt},
      {"the setting, in any case", both, AccessFormat::jet4, "microsoft access driver (*.MDB, *.accdb)", kAce},
      {"a setting not installed", german, AccessFormat::jet4, kAce, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db::odbc::ChooseAccessDriver(c.installed, c.format, c.setting), c.chosen) << c.label;
  }
  EXPECT_EQ(db::odbc::NeededDriver(AccessFormat::jet4, 32), kJetEnglish);
  EXPECT_EQ(db::odbc::NeededDriver(AccessFormat::jet4, 64), kAce);
  EXPECT_EQ(db::odbc::NeededDriver(AccessFormat::ace, 32), kAce);
}

constexpr const char* kPath = "W:\\Quintaro\\Quintaro.mdb";
constexpr const char* kPrompt =
    "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen - ohne DATENSICHERUNG und ohne WINDOWS NT HERUNTERFAHREN. "
    "Dann klicken Sie hier bitte auf den Knopf OK.";

// Each cause of a failed open through the Access driver: a database that
// another program holds gets the close-the-program prompt (answered with
// Cancel here); every other cause a critical box that names it first and
// ends with what to do. The file is left as it was.
TEST(AccessDriver, EachCauseOfAFailedOpenGetsItsBoxOrThePrompt) {
  struct Case {
    std::string label;
    std::string failure;  // SQLSTATE|native error|message of the driver's connect
    std::string driver;   // as the setting names it
    char version;         // of the file's header
    bool readOnly;
    std::string cause;    // the box's first line; empty: the prompt
    std::string advice;   // the start of the box's last paragraph
  };
  const std::string recorder = "Tarifupdate Recorder";
  const std::string in = std::string(" ") + kPath;
  const std::vector<Case> cases = {
      {"opened exclusively", "HY000|-1032|Die Datei wird bereits exklusiv verwendet.", recorder, 1, false, "", ""},
      {"file already in use", "HY000|-1102|Datei wird bereits verwendet.", recorder, 1, false, "", ""},
      {"could not lock", "HY000|-1104|Datei konnte nicht gesperrt werden.", recorder, 1, false, "", ""},
      {"a lock timeout", "HYT00|0|Zeitüberschreitung.", recorder, 1, false, "", ""},
      {"no rights where it may be either", "HY000|-1032|Keine Berechtigung.", recorder, 1, true,
       "Für die Datenbank" + in + " fehlen die Rechte auf der Datei oder ihrem Ordner.",
       "Bitte geben Sie dem Benutzer das Recht"},
      {"no permission", "HY000|-1907|Keine Berechtigung.", recorder, 1, false,
       "Für die Datenbank" + in + " fehlen die Rechte auf der Datei oder ihrem Ordner.",
       "Bitte geben Sie dem Benutzer das Recht"},
      {"a database password", "HY000|-1905|Kein gültiges Kennwort.", recorder, 1, false,
       "Die Access-Datenbank" + in + " ist mit einem Datenbankkennwort geschützt.",
       "Bitte entfernen Sie in Access das Datenbankkennwort"},
      {"a missing file", "HY000|-1811|Datei nicht gefunden.", recorder, 1, false,
       "Der Access-Treiber findet die Datenbank" + in + " oder ihren Ordner nicht.",
       "Bitte prüfen Sie, ob das Laufwerk W: verbunden ist"},
      {"a missing folder", "HY000|-1023|Kein gültiger Pfad.", recorder, 1, false,
       "Der Access-Treiber findet die Datenbank" + in + " oder ihren Ordner nicht.",
       "Bitte prüfen Sie, ob das Laufwerk W: verbunden ist"},
      {"a damaged file", "HY000|-1206|Nicht erkanntes Datenbankformat.", recorder, 1, false,
       "Die Datenbank" + in + " ist beschädigt.", "Bitte reparieren Sie die Datenbank in Access"},
      {"Access 97 on Jet is damaged", "HY000|-1206|Nicht erkanntes Datenbankformat.", recorder, 0, false,
       "Die Datenbank" + in + " ist beschädigt.", "Bitte reparieren Sie die Datenbank in Access"},
      {"another failure", "HY000|-9999|Unbekannter Fehler.", recorder, 1, false,
       "Die Datenbank" + in + " kann nicht geöffnet werden (Fehler 3014).", "Bitte beheben Sie die Ursache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    test::SettingsHere settings(dir / "tarifupdate.conf");
    test::WriteFile(dir / "tarifupdate.conf", "[Access]\nTreiber=" + c.driver + "\n");
    const std::string file = dir / "W/Quintaro/Quintaro.mdb";
    const std::string bytes = AccessFile("Standard Jet DB", c.version);
    test::WriteFile(file, bytes);
    test::WriteFile(dir / "W/Quintaro/Updates/tarif.txt", "DATUM\t1.1.2001\t31.12.2001\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
    if (c.readOnly) std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    setenv("TARIFUPDATE_RECORDER", dir.path().c_str(), 1);
    setenv("TARIFUPDATE_RECORDER_FAIL_CONNECT", c.failure.c_str(), 1);
    test::ScriptedUi ui;
    ui.answers = {Answer::cancel};
    const std::string root = dir / "W";
    Drives drives([root](char letter) { return letter == 'W' ? root : std::string("/nonexistent-drive"); },
                  dir.path().string());
    ImportTariffs(ui, drives, kPath);
    unsetenv("TARIFUPDATE_RECORDER_FAIL_CONNECT");
    unsetenv("TARIFUPDATE_RECORDER");
    ASSERT_FALSE(ui.boxes.empty());
    const test::ShownBox& box = ui.boxes.front();
    EXPECT_EQ(box.icon, Icon::critical);
    if (c.cause.empty()) {
      EXPECT_EQ(box.text, kPrompt);
      EXPECT_EQ(box.buttons, Buttons::okCancel);
    } else {
      EXPECT_EQ(box.text.substr(0, box.text.find("\r\n")), c.cause) << box.text;
      EXPECT_NE(box.text.find(c.failure.substr(c.failure.rfind('|') + 1)), std::string::npos) << box.text;
      const size_t last = box.text.rfind("\r\n\r\n");
      EXPECT_EQ(box.text.substr(last + 4, c.advice.size()), c.advice) << box.text;
      EXPECT_EQ(box.buttons, Buttons::ok);
    }
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(test::ReadFile(file), bytes);
  }
}

// ACE 15 and later no longer open Access 97 files: the header's version
// tells that from a damaged file, which Jet also gets for Access 97.
TEST(AccessDriver, AnAccess97FileOnAceIsAFormatTheDriverCannotOpen) {
  const std::vector<db::odbc::Diagnostic> records = {{"HY000", -1206, "Nicht erkanntes Datenbankformat."}};
  const Error failed = Error(kDatabaseCantOpen, "[HY000] Nicht erkanntes Datenbankformat.");
  using db::odbc::DriverFamily;
  const Error ace = db::odbc::AccessOpenError(failed, records, AccessFormat::jet3, DriverFamily::ace, true);
  EXPECT_EQ(OpenFailureCause(ace, kPath), "Die Datenbank W:\\Quintaro\\Quintaro.mdb hat ein Format (Access 97), das der "
                                          "Access-Treiber dieses Rechners nicht mehr öffnet.");
  EXPECT_EQ(OpenFailureAdvice(ace).rfind("Bitte wandeln Sie die Datenbank mit Access 2010 oder älter", 0), 0u);
  EXPECT_EQ(ace.description(), failed.description());
  for (const auto& [format, family] : {std::pair{AccessFormat::jet4, DriverFamily::ace},
                                       std::pair{AccessFormat::jet3, DriverFamily::jet}}) {
    EXPECT_EQ(db::odbc::AccessOpenError(failed, records, format, family, true).kind(), ErrorKind::kDamaged);
  }
}

#ifdef TARIFUPDATE_JET_DRIVER
// With no Access driver but the one German Windows names "Microsoft
// Access-Treiber (*.mdb)" (here the tests' Jet driver), an Access file opens
// through it and its file is imported; the trace shows the statements as
// the import wrote them, literals and all, though they reach the driver in
// their shape.
TEST(AccessDriver, AnMdbOpensThroughTheJetDriverUnderItsGermanName) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  const std::string path = dir / "W/Quintaro/Quintaro.mdb", year = std::to_string(Today().year);
  test::CreatePracticeDatabase(path,
                               "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
                               "INSERT INTO Tarife VALUES (1, 7, '2005-01-01', 10, 0, 1.5, 0, 'EUR');",
                               test::Engine::access);
  test::WriteFile(dir / "W/Quintaro/Updates/tarif.txt",
                  "DATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
  test::WriteFile(dir / "drivers/odbcinst.ini",
                  std::string("[") + kJetGerman + "]\nDriver=" + TARIFUPDATE_JET_DRIVER + "\n");
  std::filesystem::create_directories(dir / "cwd");
  const test::RunOutcome outcome = test::RunToEnd(
      {"--console", "--yes"},
      {"TARIFUPDATE_DRIVE_W=" + (dir / "W"), "COMPUTERNAME=PRAXIS", "ODBCSYSINI=" + (dir / "drivers"),
       "TARIFUPDATE_SQL_TRACE=" + (dir / "trace.sql")},
      "", dir / "cwd", 60s);
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(test::QueryValue(path, "SELECT count(*) FROM Tarife WHERE KassePreis = 12.5 AND GiltAb = '" + year +
                                       "-01-01'"),
            "1");
  const std::string trace = test::ReadFile(dir / "trace.sql");
  EXPECT_NE(trace.find("UPDATE Kassen SET SELECTED=0"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("SELECTED=?"), std::string::npos) << trace;
}
#endif

// A driver on which a file could not be stored all or nothing is refused
// at the open with a box that names it: one without transactions, one whose
// changes of tables commit the transaction.
TEST(AccessDriver, ADriverWithoutTransactionsIsRefused) {
  for (const char* capable : {"0", "3"}) {  // SQL_TC_NONE, SQL_TC_DDL_COMMIT
    SCOPED_TRACE(capable);
    test::TempDir dir;
    test::SettingsHere settings(dir / "tarifupdate.conf");
    test::WriteFile(dir / "tarifupdate.conf", "[Access]\nTreiber=Tarifupdate Recorder\n");
    test::WriteFile(dir / "W/Quintaro/Quintaro.mdb", AccessFile("Standard Jet DB", 1));
    test::WriteFile(dir / "W/Quintaro/Updates/tarif.txt", "DATUM\t1.1.2001\t31.12.2001\r\nGESAMT\tAA\r\n7\t12,50 €\r\n");
    test::WriteFile(dir / "schema.txt", "");
    setenv("TARIFUPDATE_RECORDER", dir.path().c_str(), 1);
    setenv("TARIFUPDATE_RECORDER_TXN", capable, 1);
    test::ScriptedUi ui;
    const std::string root = dir / "W";
    Drives drives([root](char letter) { return letter == 'W' ? root : std::string("/nonexistent-drive"); },
                  dir.path().string());
    ImportTariffs(ui, drives, kPath);
    unsetenv("TARIFUPDATE_RECORDER_TXN");
    unsetenv("TARIFUPDATE_RECORDER");
    ASSERT_EQ(ui.boxes.size(), 1u);
    const std::string& text = ui.boxes.front().text;
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Der ODBC-Treiber \"Tarifupdate Recorder\" kann eine Datei nicht ganz "
                                                 "oder gar nicht in W:\\Quintaro\\Quintaro.mdb einspielen.");
    EXPECT_NE(text.find(std::string(capable) == "0" ? "unterstützt keine Transaktionen"
                                                    : "schließt die Transaktion bei jeder Änderung an Tabellen ab"),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace tu

#endif
