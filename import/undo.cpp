#include "import/undo.h"

#include <memory>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/german.h"
#include "import/keeping.h"
#include "import/selection_indexes.h"
#include "os/global_subs.h"

namespace tu {

namespace {

// How many of the rows that changed since the refusal names.
constexpr size_t kChangedNamed = 5;

std::string RefusalText(const KeptFile& file, const std::string& dbPath, const std::vector<ChangedRow>& changed) {
  std::string text = "Das Einspielen von " + file.file + " vom " + StoredWhen(file.stored) + " (Rechner " +
                     file.computer + ") kann in der Datenbank " + dbPath +
                     " nicht zurückgenommen werden: seitdem wurde geändert, was die Rücknahme zurücksetzen würde:";
  for (const ChangedRow& row : changed) text += "\r\n" + row.text;
  return text +
         "\r\n\r\nDie Datenbank bleibt unverändert. Bitte berichtigen Sie die Preise dieser Datei von Hand, oder "
         "stellen Sie die genannten Zeilen so her, wie die Datei sie hinterlassen hat, und starten Sie die "
         "Rücknahme noch einmal.";
}

}  // namespace

std::string UndoQuestion(const std::string& file, const std::string& when, const std::string& computer,
                         const std::string& dbPath) {
  return "Möchten Sie das Einspielen von " + file + " vom " + when + " (Rechner " + computer +
         ") in die Datenbank " + dbPath + " zurücknehmen?";
}

void UndoLastImport(UserInterface& ui, Drives& drives, const std::string& dbPath, const ImportContext& context) {
  if (!drives.isNormalFile(dbPath)) return;
  // The consulting rooms' workstations leave the databases alone, for the
  // way back as for the import.
  if (computername().substr(0, 4) == "ORDI") return;

  ChangeReport unreported(false, false);
  ChangeReport& report = context.report ? *context.report : unreported;
  const db::OpenMode mode = context.trialRun ? db::OpenMode::trialRun : db::OpenMode::import;
  ui.pumpEvents();
  std::string cause;
  LeftOut how = LeftOut::notOpened;
  std::unique_ptr<db::Database> db = OpenExclusive(ui, drives, dbPath, mode, cause, how);
  if (!db) return report.startFile(dbPath, kNoFileKept).leftOut(cause, how);
  db = BeginFile(ui, drives, dbPath, mode, std::move(db), cause, how);
  if (!db) return report.startFile(dbPath, kNoFileKept).leftOut(cause, how);

  const std::optional<KeptFile> last = LastKeptFile(*db);
  if (!last) {
    db->close();
    ui.messageBox("In der Datenbank " + dbPath + " ist keine eingespielte Datei gespeichert, die zurückgenommen "
                  "werden kann.",
                  Icon::none, Buttons::ok);
    return;
  }
  FileReport& fileReport = report.startFile(dbPath, last->file);
  // The comparison finds the rows of Tarife one Kasse at a time by an index,
  // made for the undo where the table has none, as for an import; the
  // treatments it finds by their key.
  SelectionIndexes indexes(*db, {"Tarife"});
  ui.showWork(Work{context.databaseNumber, context.databaseCount, dbPath.substr(dbPath.rfind('\\') + 1), last->file,
                   0});
  try {
    const std::vector<ChangedRow> changed = ChangedSince(*db, *last, kChangedNamed);
    if (!changed.empty()) {
      db->close();
      ui.messageBox(RefusalText(*last, dbPath, changed), Icon::critical, Buttons::ok);
      return fileReport.leftOut("seit dem Einspielen geändert: " + changed.front().text);
    }
    ui.pumpEvents();
    if (ui.messageBox(UndoQuestion(last->file, StoredWhen(last->stored), last->computer, dbPath), Icon::question,
                      Buttons::yesNo) == Answer::no) {
      db->close();
      return fileReport.declined();
    }
    ui.setPointer(Pointer::hourglass);
    TakeBack(*db, *last, [&](const std::string& table, int64_t rows) {
      ui.logstr(table + ": " + GermanNumber(rows) + (rows == 1 ? " Zeile" : " Zeilen") + " wie vor " + last->file);
    });
    indexes.drop();
    ui.setPointer(Pointer::normal);
    if (context.trialRun) {
      db->rollback();
      fileReport.rolledBack();
    } else {
      db->commitTrans();
      fileReport.committed();
    }
  } catch (const Error& error) {
    fileReport.failed(error, 0);
    throw;
  }
  db->close();
  ui.messageBox("Fertig!", Icon::none, Buttons::ok);
}

}  // namespace tu
