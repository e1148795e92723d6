#include "import/import_tariffs.h"

#include <memory>
#include <vector>

#include "platform/global_subs.h"
#include "import/reader.h"
#include "import/selection_indexes.h"
#include "platform/errors.h"
#include "platform/text_file.h"

namespace tu {

namespace {

constexpr const char* kTariffPattern = "tarif*.txt";
constexpr const char* kUpdatesDirectory = "Updates";

constexpr const char* kCloseEverywhere =
    "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen - ohne DATENSICHERUNG und ohne "
    "WINDOWS NT HERUNTERFAHREN. Dann klicken Sie hier bitte auf den Knopf OK.";

// The tariff files for `dbPath`: those of the current directory, else those
// of the "Updates" directory beside the database, which then becomes the
// current directory. Empty after the message when there are none.
std::vector<std::string> FindTariffFiles(UserInterface& ui, Drives& drives, const std::string& dbPath) {
  std::vector<std::string> files = drives.findFiles(kTariffPattern);
  if (!files.empty()) return files;

  const std::string updates = pathnameof(dbPath) + kUpdatesDirectory;
  std::string searched = updates;
  try {
    drives.changeDrive(updates.front());
    drives.changeDirectory(updates);
    searched = drives.currentDirectory();
    files = drives.findFiles(kTariffPattern);
  } catch (const Error&) {
    // No such directory: nothing to import for this database, and the
    // current directory stays where it was.
  }
  if (files.empty()) {
    ui.messageBox("Es ist kein Tarifupdate (*.txt) im " + searched + " Verzeichnis für " + dbPath +
                      " vorhanden!",
                  Icon::critical, Buttons::ok);
  }
  return files;
}

// Opens the database exclusively, asking the user to close the practice
// program everywhere for as long as the open fails. Null on Cancel.
std::unique_ptr<db::Database> OpenExclusive(UserInterface& ui, const Drives& drives,
                                            const std::string& dbPath) {
  for (;;) {
    ui.pumpEvents();
    try {
      return db::Database::Open(drives.hostPath(dbPath));
    } catch (const Error&) {
      if (ui.messageBox(kCloseEverywhere, Icon::critical, Buttons::okCancel) == Answer::cancel) return nullptr;
    }
  }
}

// Runs one preparation step; true when it succeeded.
template <typename Step>
bool TryStep(db::Database& db, Step step) {
  return !db::SkipFailure(db, step);
}

}  // namespace

void PrepareDatabase(db::Database& db) {
  const char* const kHousekeeping[] = {
      "DELETE   FROM Einstellungen WHERE Einstellung LIKE 'Laufnummer'",
      "DROP TABLE TarifeAlt",
      "SELECT * INTO TarifeAlt FROM Tarife",
      "UPDATE Kassen SET SELECTED=0",
      "DELETE FROM Behandlungen WHERE FlagGelöscht",
      "DELETE FROM Patienten WHERE FlagGelöscht",
      "DELETE FROM Wartezimmer WHERE Gelöscht",
  };
  for (const char* sql : kHousekeeping) TryStep(db, [&] { db.execute(sql, db::kFailOnError); });

  TryStep(db, [&] { db.execute("CREATE INDEX LeistungNr ON Behandlungen(LeistungNr)"); });
  TryStep(db, [&] { db.execute("CREATE INDEX LeistungNr ON Leistungen(LeistungNr)"); });

  // Databases without the validity date get it, with all their tariffs dated
  // 1 January 2005; where the column exists, adding it fails and nothing is
  // dated.
  if (TryStep(db, [&] { db.addDateField("Tarife", "GiltAb"); })) {
    TryStep(db, [&] { db.execute("UPDATE Tarife SET GiltAb=Dateserial(2005,1,1)"); });
  }
}

void ImportTariffs(UserInterface& ui, Drives& drives, const std::string& dbPath) {
  if (!drives.isNormalFile(dbPath)) return;
  // The workstations of the consulting rooms ("ORDI1", "ORDI2", ...) share
  // the databases but never import: one run at another computer updates
  // them for the whole practice. The server, "W2K", keeps its tariff files
  // in the first database's Updates directory, which it searches first for
  // every database.
  const std::string computer = computername();
  if (computer.substr(0, 4) == "ORDI") return;
  if (computer == "W2K") {
    try {
      drives.changeDirectory("W:\\Quintaro\\Updates");
      drives.changeDrive('W');
    } catch (const Error&) {
      // Without that directory the search starts where the process is.
    }
  }

  ReaderState state;
  for (const std::string& tariffFile : FindTariffFiles(ui, drives, dbPath)) {
    ui.pumpEvents();
    std::unique_ptr<db::Database> db = OpenExclusive(ui, drives, dbPath);
    if (!db) return;
    ui.pumpEvents();
    // The ")" before the "?" belongs to the program's text as practices know it.
    if (ui.messageBox("Möchten Sie die Tarife " + tariffFile + " in die Datenbank " + dbPath + " einspielen)?",
                      Icon::question, Buttons::yesNo) == Answer::no) {
      continue;
    }

    // The file's import is one transaction: an error that ends the program
    // unwinds through here, and closing the connection rolls it back.
    db->beginTrans();
    PrepareDatabase(*db);
    TextFile file = TextFile::Open(drives.hostPath(tariffFile), tariffFile);
    ui.setPointer(Pointer::hourglass);
    SelectionIndexes indexes(*db);
    ReadTariffFile(*db, file, state, ui);
    indexes.drop();
    ui.setPointer(Pointer::normal);
    db->commitTrans();
    db->close();
    ui.messageBox("Fertig!", Icon::none, Buttons::ok);
  }
}

}  // namespace tu
