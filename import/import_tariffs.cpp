#include "import/import_tariffs.h"

#include <memory>
#include <optional>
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
// program everywhere for as long as the open fails; the status line says
// why it failed. Null on Cancel, with `cause` saying why.
std::unique_ptr<db::Database> OpenExclusive(UserInterface& ui, const Drives& drives, const std::string& dbPath,
                                            std::string& cause) {
  for (;;) {
    ui.pumpEvents();
    try {
      std::unique_ptr<db::Database> db = db::Database::Open(drives.hostPath(dbPath));
      if (!cause.empty()) ui.setStatus("");  // the cause is gone
      return db;
    } catch (const Error& error) {
      cause = OpenFailureCause(error, dbPath);
      ui.setStatus(cause);
      if (ui.messageBox(kCloseEverywhere, Icon::critical, Buttons::okCancel) == Answer::cancel) return nullptr;
    }
  }
}

// Runs one preparation step; true when it succeeded.
template <typename Step>
bool TryStep(db::Database& db, Step step) {
  return !db::SkipFailure(db, step);
}

// One confirmed file in one transaction: prepares the database, reads the
// file and commits, or in a trial run rolls back. An error is noted in the
// report and travels on; the caller's connection rolls the file back.
void ImportFile(UserInterface& ui, Drives& drives, db::Database& db, const std::string& tariffFile,
                ReaderState& state, bool trialRun, FileReport& report) {
  std::optional<TextFile> file;
  try {
    db.beginTrans();
    PrepareDatabase(db, report);
    file.emplace(TextFile::Open(drives.hostPath(tariffFile), tariffFile));
    ui.setPointer(Pointer::hourglass);
    SelectionIndexes indexes(db);
    ReadTariffFile(db, *file, state, ui, report);
    report.fileRead(state.dateSeen, !state.kassenHeader.empty());
    indexes.drop();
    ui.setPointer(Pointer::normal);
    if (trialRun) {
      db.rollback();
      report.rolledBack();
    } else {
      db.commitTrans();
      report.committed();
    }
  } catch (const Error& error) {
    report.failed(error, file ? file->lineNumber() : 0);
    throw;
  }
}

}  // namespace

std::string OpenFailureCause(const Error& error, const std::string& dbPath) {
  switch (error.number()) {
    case kDatabaseBusy:
    case kDatabaseLocked:
      return "Die Datenbank " + dbPath + " wird von einem anderen Programm verwendet.";
    case kDatabaseReadOnly:
      return "Die Datenbank " + dbPath + " ist schreibgeschützt.";
    case kDatabaseNotADb:
      return "Die Datei " + dbPath + " ist keine Datenbank.";
  }
  return "Die Datenbank " + dbPath + " kann nicht geöffnet werden (Fehler " + std::to_string(error.number()) + ").";
}

void PrepareDatabase(db::Database& db) {
  FileReport none = FileReport::Unreported();
  PrepareDatabase(db, none);
}

void PrepareDatabase(db::Database& db, FileReport& report) {
  struct Step {
    const char* sql;
    const char* description;  // for the report
  };
  const Step kHousekeeping[] = {
      {"DELETE   FROM Einstellungen WHERE Einstellung LIKE 'Laufnummer'", "Einstellung Laufnummer gelöscht"},
      {"DROP TABLE TarifeAlt", "Alte Sicherung TarifeAlt entfernt"},
      {"SELECT * INTO TarifeAlt FROM Tarife", "Tarifzeilen in TarifeAlt gesichert"},
      {"UPDATE Kassen SET SELECTED=0", "Markierung der Kassen zurückgesetzt"},
      {"DELETE FROM Behandlungen WHERE FlagGelöscht", "Als gelöscht markierte Behandlungen entfernt"},
      {"DELETE FROM Patienten WHERE FlagGelöscht", "Als gelöscht markierte Patienten entfernt"},
      {"DELETE FROM Wartezimmer WHERE Gelöscht", "Gelöschte Einträge im Wartezimmer entfernt"},
  };
  for (const Step& step : kHousekeeping) {
    TryStep(db, [&] { report.housekeeping(step.sql, step.description, db.execute(step.sql, db::kFailOnError)); });
  }

  TryStep(db, [&] { db.execute("CREATE INDEX LeistungNr ON Behandlungen(LeistungNr)"); });
  TryStep(db, [&] { db.execute("CREATE INDEX LeistungNr ON Leistungen(LeistungNr)"); });

  // Databases without the validity date get it, with all their tariffs dated
  // 1 January 2005; where the column exists, adding it fails and nothing is
  // dated.
  if (TryStep(db, [&] { db.addDateField("Tarife", "GiltAb"); })) {
    report.housekeeping("", "Spalte GiltAb in Tarife angelegt", 1);
    const char* sql = "UPDATE Tarife SET GiltAb=Dateserial(2005,1,1)";
    TryStep(db, [&] { report.housekeeping(sql, "Tarifzeilen ab 1.1.2005 gültig gesetzt", db.execute(sql)); });
  }
}

void ImportTariffs(UserInterface& ui, Drives& drives, const std::string& dbPath, const ImportContext& context) {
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

  ChangeReport unreported(false, false);
  ChangeReport& report = context.report ? *context.report : unreported;
  ReaderState state;
  const std::vector<std::string> tariffFiles = FindTariffFiles(ui, drives, dbPath);
  for (size_t i = 0; i < tariffFiles.size(); ++i) {
    const std::string& tariffFile = tariffFiles[i];
    FileReport& fileReport = report.startFile(dbPath, tariffFile);
    ui.pumpEvents();
    std::string cause;
    std::unique_ptr<db::Database> db = OpenExclusive(ui, drives, dbPath, cause);
    if (!db) {
      // Cancel: this file and the later ones of the database stay out.
      fileReport.leftOut(cause);
      for (size_t later = i + 1; later < tariffFiles.size(); ++later)
        report.startFile(dbPath, tariffFiles[later]).leftOut(cause);
      return;
    }
    ui.pumpEvents();
    // The front end names the database and the file beside its progress.
    ui.showWork(dbPath.substr(dbPath.rfind('\\') + 1), tariffFile);
    // The ")" before the "?" belongs to the program's text as practices know it.
    if (ui.messageBox("Möchten Sie die Tarife " + tariffFile + " in die Datenbank " + dbPath + " einspielen)?",
                      Icon::question, Buttons::yesNo) == Answer::no) {
      fileReport.declined();
      continue;
    }

    // The file's import is one transaction: an error that ends the program
    // unwinds through here, and closing the connection rolls it back.
    ImportFile(ui, drives, *db, tariffFile, state, context.trialRun, fileReport);
    db->close();
    ui.messageBox("Fertig!", Icon::none, Buttons::ok);
  }
}

}  // namespace tu
