#include "import/import_tariffs.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "import/keeping.h"
#include "import/reader.h"
#include "import/report_text.h"
#include "import/selection_indexes.h"
#include "os/global_subs.h"
#include "os/text_file.h"

namespace tu {

namespace {

constexpr const char* kTariffPattern = "tarif*.txt";
constexpr const char* kUpdatesDirectory = "Updates";

constexpr const char* kCloseEverywhere =
    "Bitte schließen Sie Quintaro auf allen Arbeitsplätzen - ohne DATENSICHERUNG und ohne "
    "WINDOWS NT HERUNTERFAHREN. Dann klicken Sie hier bitte auf den Knopf OK.";

// The tariff files of the current directory. A symbolic link is skipped
// with a line in the log: it is not read.
std::vector<std::string> TariffFilesHere(UserInterface& ui, const Drives& drives) {
  std::vector<std::string> links;
  std::vector<std::string> files = drives.findFiles(kTariffPattern, &links);
  for (const std::string& link : links)
    ui.logstr("Die Datei " + link + " ist eine symbolische Verknüpfung und wird nicht gelesen.");
  return files;
}

// The tariff files for `dbPath`: those of the current directory, else those
// of the "Updates" directory beside the database, which then becomes the
// current directory. Empty after the message when there are none.
std::vector<std::string> FindTariffFiles(UserInterface& ui, Drives& drives, const std::string& dbPath) {
  std::vector<std::string> files = TariffFilesHere(ui, drives);
  if (!files.empty()) return files;

  const std::string updates = pathnameof(dbPath) + kUpdatesDirectory;
  std::string searched = updates;
  try {
    drives.changeDrive(updates.front());
    drives.changeDirectory(updates);
    searched = drives.currentDirectory();
    files = TariffFilesHere(ui, drives);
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


// A connection file that shows its password to others: the log, stderr and
// the report warn of it, and the database is used all the same.
void WarnOfAShownPassword(UserInterface& ui, const std::string& dbPath, FileReport& report) {
  const std::string warning =
      "Die Verbindungsdatei " + dbPath +
      " enthält ein Kennwort und ist für andere lesbar. Bitte legen Sie das Kennwort in eine Kennwortdatei "
      "(~/.pgpass) oder machen Sie die Datei mit chmod 600 nur für ihren Besitzer lesbar.";
  ui.logstr("Warnung: " + warning);
  ui.warn(warning);
  report.databaseWarning(WarningKind::passwordReadable, warning);
}

// Runs one preparation step; true when it succeeded.
template <typename Step>
bool TryStep(db::Database& db, Step step) {
  return !db::SkipFailure(db, step);
}

// The tariff file read once before the question, with what it shows; no
// file where it cannot be read (the import then fails on it as usual).
struct LookedAt {
  std::optional<TextFile> file;
  FilePreview preview;
};

LookedAt LookAt(const Drives& drives, db::Database& db, const std::string& tariffFile, const ReaderState& state) {
  LookedAt seen;
  try {
    seen.file.emplace(TextFile::Open(drives.hostPath(tariffFile), tariffFile));
  } catch (const Error&) {
    return seen;
  }
  seen.preview = PreviewTariffFile(*seen.file, state, KassenOf(db));
  return seen;
}

// One confirmed file in the transaction begun for it: prepares the
// database, reads the file and commits, or in a trial run rolls back. An
// error is noted in the report and travels on; the caller's connection
// rolls the file back. `file` is the file as the user was asked about it;
// without it the file is opened here.
void ImportFile(UserInterface& ui, Drives& drives, db::Database& db, const std::string& tariffFile,
                std::optional<TextFile> file, const FilePreview* preview, ReaderState& state, bool trialRun,
                FileReport& report) {
  try {
    // What the transaction changes is kept with it, for taking it back.
    Keeping keeping = Keeping::Begin(db, tariffFile, preview);
    PrepareDatabase(db, report);
    if (!file) file.emplace(TextFile::Open(drives.hostPath(tariffFile), tariffFile));
    report.source(file->byteSize(), file->checksum());
    ui.setPointer(Pointer::hourglass);
    SelectionIndexes indexes(db);
    ReadTariffFile(db, *file, state, ui, report);
    report.fileRead(state.dateSeen, !state.kassenHeader.empty());
    indexes.drop();
    keeping.finish();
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

// True when `error` says that another program holds the database, which
// the user can end: the request to close the practice program applies.
static bool HeldByAnother(const Error& error) { return error.kind() == ErrorKind::kLockedByOther; }

// Opens the database exclusively, asking the user to close the practice
// program everywhere for as long as another program holds it; the status
// line says why the open failed. A cause that no retry fixes gets a box
// that names it and says what to do, and the database is left out. Null
// then or on Cancel, with `cause` saying why and `how` which of the two.
std::unique_ptr<db::Database> OpenExclusive(UserInterface& ui, const Drives& drives, const std::string& dbPath,
                                            db::OpenMode mode, std::string& cause, LeftOut& how) {
  for (;;) {
    ui.pumpEvents();
    try {
      std::unique_ptr<db::Database> db = db::Database::Open(drives.hostPath(dbPath), mode);
      if (!cause.empty()) ui.setStatus("");  // the cause is gone
      return db;
    } catch (const Error& error) {
      cause = OpenFailureCause(error, dbPath);
      ui.setStatus(cause);
      if (!HeldByAnother(error)) {
        ui.messageBox(cause + "\r\n" + error.description() + "\r\n\r\n" + OpenFailureAdvice(error), Icon::critical,
                      Buttons::ok);
        how = LeftOut::notOpened;
        return nullptr;
      }
      if (ui.messageBox(kCloseEverywhere, Icon::critical, Buttons::okCancel) == Answer::cancel) {
        how = LeftOut::cancelled;
        return nullptr;
      }
    }
  }
}

// Begins the file's transaction on the database `db` opened for it. On a
// server a session that connected after the open (while the question
// waited) may hold a table that the transaction locks: that is a database
// held by another program, as at the open, so the request to close the
// practice program follows and the database is opened again (the question
// is not asked again). Null on Cancel, with `cause` and `how` as for
// OpenExclusive; other errors travel on.
std::unique_ptr<db::Database> BeginFile(UserInterface& ui, const Drives& drives, const std::string& dbPath,
                                        db::OpenMode mode, std::unique_ptr<db::Database> db, std::string& cause,
                                        LeftOut& how) {
  for (;;) {
    try {
      db->beginTrans();
      return db;
    } catch (const Error& error) {
      if (!HeldByAnother(error)) throw;
      db->close();
      cause = OpenFailureCause(error, dbPath);
      ui.setStatus(cause);
      if (ui.messageBox(kCloseEverywhere, Icon::critical, Buttons::okCancel) == Answer::cancel) {
        how = LeftOut::cancelled;
        return nullptr;
      }
      db = OpenExclusive(ui, drives, dbPath, mode, cause, how);
      if (!db) return nullptr;
    }
  }
}

std::string ConfirmationText(const std::string& tariffFile, const std::string& dbPath,
                             const std::vector<Warning>& warnings, int64_t count) {
  // The ")" before the "?" belongs to the program's text as practices know it.
  std::string text = "Möchten Sie die Tarife " + tariffFile + " in die Datenbank " + dbPath + " einspielen)?";
  if (count == 0) return text;
  text += "\r\n\r\nAchtung: " + FindingsText(count) + " in dieser Datei:";
  for (size_t i = 0; i < warnings.size() && i < kWarningsAsked; ++i) {
    text += "\r\n";
    if (warnings[i].line > 0) text += "Zeile " + std::to_string(warnings[i].line) + ": ";
    text += warnings[i].text;
  }
  if (count > static_cast<int64_t>(kWarningsAsked)) text += "\r\n…";
  return text + "\r\n\r\n" + kCheckTheFile;
}

std::string OpenFailureCause(const Error& error, const std::string& dbPath) {
  switch (error.kind()) {
    case ErrorKind::kLockedByOther:
      return "Die Datenbank " + dbPath + " wird von einem anderen Programm verwendet.";
    case ErrorKind::kNotADatabase:
      return "Die Datei " + dbPath + " ist keine Datenbank.";
    case ErrorKind::kAccessDatabase:
      return "Die Datei " + dbPath + " ist eine Access-Datenbank.";
    case ErrorKind::kLoginRefused:
      return "Der Datenbankserver hat die Anmeldung für " + dbPath + " abgelehnt.";
    case ErrorKind::kNoPermission:
      return "Auf dem Datenbankserver fehlen die Rechte für " + dbPath + ".";
    case ErrorKind::kServerUnreachable:
      return "Der Datenbankserver für " + dbPath + " ist nicht erreichbar.";
    case ErrorKind::kDatabasePassword:
      return "Die Access-Datenbank " + dbPath + " ist mit einem Datenbankkennwort geschützt.";
    case ErrorKind::kFileMissing:
      return "Der Access-Treiber findet die Datenbank " + dbPath + " oder ihren Ordner nicht.";
    case ErrorKind::kNoFileRights:
      return "Für die Datenbank " + dbPath + " fehlen die Rechte auf der Datei oder ihrem Ordner.";
    case ErrorKind::kDamaged:
      return "Die Datenbank " + dbPath + " ist beschädigt.";
    case ErrorKind::kUnsupportedFormat:
      return "Die Datenbank " + dbPath + " hat ein Format (Access 97), das der Access-Treiber dieses Rechners nicht "
             "mehr öffnet.";
    case ErrorKind::kDriverUnfit:
      return "Der ODBC-Treiber \"" + error.object() + "\" kann eine Datei nicht ganz oder gar nicht in " + dbPath +
             " einspielen.";
    default:
      break;
  }
  if (error.number() == kDatabaseReadOnly) return "Die Datenbank " + dbPath + " ist schreibgeschützt.";
  return "Die Datenbank " + dbPath + " kann nicht geöffnet werden (Fehler " + std::to_string(error.number()) + ").";
}

namespace {

// What may lie at a database path, in the words of each build: the Windows
// build opens Access databases through the Access driver and servers through
// an ODBC connection file; the Linux build opens SQLite files and servers,
// and leaves Access databases to the Windows build.
#ifdef _WIN32
constexpr const char* kNotADatabaseAdvice =
    "Bitte legen Sie dort die Datenbank der Praxis ab (eine Access-Datenbank, die das Programm über den "
    "ODBC-Treiber für Access öffnet, oder eine Verbindungsdatei zum Datenbankserver wie odbc:DSN=Praxis) und "
    "starten Sie das Programm noch einmal.";
constexpr const char* kAccessDatabaseAdvice =
    "Bitte installieren Sie die Microsoft Access Database Engine in der Bitbreite dieses Programms oder tragen Sie "
    "den Namen eines installierten Access-Treibers in tarifupdate.ini neben dem Programm ein ([Access], "
    "Treiber=), und starten Sie das Programm noch einmal.";
#else
constexpr const char* kNotADatabaseAdvice =
    "Bitte legen Sie dort die Datenbank der Praxis ab (eine SQLite-Datenbank oder eine Verbindungsdatei zum "
    "Datenbankserver) und starten Sie das Programm noch einmal.";
constexpr const char* kAccessDatabaseAdvice =
    "Access-Datenbanken öffnet die Windows-Ausgabe des Programms. Hier übertragen Sie die Datenbank bitte in "
    "eine SQLite-Datenbank oder auf einen Datenbankserver und legen an ihren Platz die neue Datei oder eine "
    "Verbindungsdatei.";
#endif

}  // namespace

std::string OpenFailureAdvice(const Error& error) {
  switch (error.kind()) {
    case ErrorKind::kNotADatabase:
      return kNotADatabaseAdvice;
    case ErrorKind::kAccessDatabase:
#ifdef _WIN32
      // The Jet driver for .mdb files is part of every 32-bit Windows ODBC.
      if (!error.object().empty() && error.object().find("accdb") == std::string::npos) {
        return "Der Treiber \"" + error.object() + "\" gehört zu Windows (odbcjt32.dll); er steht in der "
               "32-Bit-ODBC-Verwaltung (C:\\Windows\\SysWOW64\\odbcad32.exe) unter \"Treiber\". Fehlt er "
               "dort, lassen Sie bitte Windows reparieren oder die Microsoft Access Database Engine (32 Bit) "
               "installieren, und starten Sie das Programm noch einmal.";
      }
#endif
      return kAccessDatabaseAdvice;
    case ErrorKind::kDatabasePassword:
      return "Bitte entfernen Sie in Access das Datenbankkennwort (Datei öffnen \"Exklusiv\", Datei > "
             "Informationen > Datenbankkennwort entfernen) und starten Sie das Programm noch einmal.";
    case ErrorKind::kFileMissing:
      return "Bitte prüfen Sie, ob das Laufwerk W: verbunden ist und die Datei dort liegt, und starten Sie das "
             "Programm noch einmal.";
    case ErrorKind::kNoFileRights:
      return "Bitte geben Sie dem Benutzer das Recht, die Datei und ihren Ordner zu lesen und zu ändern (im Ordner "
             "legt der Treiber die Sperrdatei .ldb an), und starten Sie das Programm noch einmal.";
    case ErrorKind::kDamaged:
      return "Bitte reparieren Sie die Datenbank in Access (\"Datenbank komprimieren und reparieren\") oder spielen "
             "Sie die letzte Sicherung zurück, und starten Sie das Programm noch einmal.";
    case ErrorKind::kUnsupportedFormat:
      return "Bitte wandeln Sie die Datenbank mit Access 2010 oder älter in das Format von Access 2000 um, oder "
             "öffnen Sie sie mit dem Jet-Treiber von Windows (\"Microsoft Access Driver (*.mdb)\", nur für "
             "32-Bit-Programme), und starten Sie das Programm noch einmal.";
    case ErrorKind::kDriverUnfit:
      return "Bitte nennen Sie in der Einstellung [Access] Treiber= einen Access-Treiber, der Transaktionen "
             "unterstützt, und starten Sie das Programm noch einmal.";
    case ErrorKind::kLoginRefused:
      return "Bitte prüfen Sie Benutzer und Kennwort in der Verbindungsdatei oder in der Kennwortdatei (~/.pgpass) "
             "und starten Sie das Programm noch einmal.";
    case ErrorKind::kNoPermission:
      return "Bitte geben Sie dem Benutzer auf dem Server die Rechte, die das Programm braucht (CONNECT und "
             "TEMPORARY auf der Datenbank, Lesen und Schreiben der Praxistabellen), und starten Sie das Programm "
             "noch einmal.";
    case ErrorKind::kServerUnreachable:
      return "Bitte prüfen Sie, ob der Server läuft und über das Netz erreichbar ist und ob die Verbindungsdatei "
             "ihn richtig nennt, und starten Sie das Programm dann noch einmal.";
    default:
      break;
  }
  if (error.number() == kDatabaseReadOnly) {
    return "Bitte erlauben Sie das Schreiben in die Datei und ihr Verzeichnis und starten Sie das Programm noch "
           "einmal.";
  }
  return "Bitte beheben Sie die Ursache und starten Sie das Programm noch einmal.";
}

void PrepareDatabase(db::Database& db) {
  FileReport none = FileReport::Unreported();
  PrepareDatabase(db, none);
}

void PrepareDatabase(db::Database& db, FileReport& report) {
  enum class Backup { none, dropOld, makeNew };
  struct Step {
    const char* sql;
    const char* description;  // for the report
    Backup backup = Backup::none;
  };
  const Step kHousekeeping[] = {
      {"DELETE   FROM Einstellungen WHERE Einstellung LIKE 'Laufnummer'", "Einstellung Laufnummer gelöscht"},
      {"DROP TABLE TarifeAlt", "Alte Sicherung TarifeAlt entfernt", Backup::dropOld},
      {"SELECT * INTO TarifeAlt FROM Tarife", "Tarifzeilen in TarifeAlt gesichert", Backup::makeNew},
      {"UPDATE Kassen SET SELECTED=0", "Markierung der Kassen zurückgesetzt"},
      {"DELETE FROM Behandlungen WHERE FlagGelöscht", "Als gelöscht markierte Behandlungen entfernt"},
      {"DELETE FROM Patienten WHERE FlagGelöscht", "Als gelöscht markierte Patienten entfernt"},
      {"DELETE FROM Wartezimmer WHERE Gelöscht", "Gelöschte Einträge im Wartezimmer entfernt"},
  };
  bool oldBackupDropped = false;
  for (const Step& step : kHousekeeping) {
    const std::optional<Error> failure = db::SkipFailure(
        db, [&] { report.housekeeping(step.sql, step.description, db.execute(step.sql, db::kFailOnError)); });
    if (step.backup == Backup::dropOld) oldBackupDropped = !failure;
    // With the old backup gone and no new one the file would be stored
    // without any: it is not imported, and the rollback brings the old
    // backup back.
    if (step.backup == Backup::makeNew && failure && oldBackupDropped) {
      throw Error(failure->number(), "Die Sicherung TarifeAlt kann nicht angelegt werden, ohne sie wird die Datei "
                                     "nicht eingespielt: " +
                                         failure->description());
    }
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
  const db::OpenMode mode = context.trialRun ? db::OpenMode::trialRun : db::OpenMode::import;
  for (size_t i = 0; i < tariffFiles.size(); ++i) {
    const std::string& tariffFile = tariffFiles[i];
    FileReport& fileReport = report.startFile(dbPath, tariffFile);
    // Cancel, or a cause no retry fixes: this file and the later ones of the
    // database stay out.
    const auto leaveOut = [&](const std::string& cause, LeftOut how) {
      fileReport.leftOut(cause, how);
      for (size_t later = i + 1; later < tariffFiles.size(); ++later)
        report.startFile(dbPath, tariffFiles[later]).leftOut(cause, how);
    };
    // The front end names the database and the file at once: a box of the
    // open (a lock, a cause) is about them, not about the file before.
    const std::string dbName = dbPath.substr(dbPath.rfind('\\') + 1);
    ui.showWork(Work{context.databaseNumber, context.databaseCount, dbName, tariffFile, 0});
    ui.pumpEvents();
    // Read before the open: once SQLite holds the file, the program must
    // not open and close it by another descriptor, which would drop every
    // lock the process holds on it (POSIX record locks), and another run
    // could write beside this one.
    const bool passwordShown = db::ShowsPasswordToOthers(drives.hostPath(dbPath));
    std::string cause;
    LeftOut how = LeftOut::notOpened;
    std::unique_ptr<db::Database> db = OpenExclusive(ui, drives, dbPath, mode, cause, how);
    if (!db) return leaveOut(cause, how);
    if (passwordShown) WarnOfAShownPassword(ui, dbPath, fileReport);
    ui.pumpEvents();
    // What the file shows by itself is asked about before anything is
    // stored, from one read of the file and one of Kassen.
    LookedAt seen = LookAt(drives, *db, tariffFile, state);
    // Named again with the lines of the file.
    ui.showWork(Work{context.databaseNumber, context.databaseCount, dbName, tariffFile, seen.preview.lines});
    // Warnings make No the default: Enter alone does not store a file that
    // may set a wrong price.
    // The question lists what the file's record will: the warnings about
    // the database first (they have no line), then the file's.
    std::vector<Warning> asked = fileReport.warnings();
    asked.insert(asked.end(), seen.preview.warnings.begin(), seen.preview.warnings.end());
    const int64_t askedCount = fileReport.warningCount() + seen.preview.warningCount;
    const DefaultButton focus = askedCount > 0 ? DefaultButton::safe : DefaultButton::first;
    if (ui.messageBox(ConfirmationText(tariffFile, dbPath, asked, askedCount), Icon::question, Buttons::yesNo, "",
                      focus) == Answer::no) {
      if (seen.file) fileReport.source(seen.file->byteSize(), seen.file->checksum());
      fileReport.warnedBeforehand(asked, askedCount);
      fileReport.declined();
      continue;
    }

    // The file's import is one transaction: an error that ends the program
    // unwinds through here, and closing the connection rolls it back.
    try {
      db = BeginFile(ui, drives, dbPath, mode, std::move(db), cause, how);
    } catch (const Error& error) {
      fileReport.failed(error, 0);
      throw;
    }
    if (!db) return leaveOut(cause, how);
    const FilePreview* preview = seen.file ? &seen.preview : nullptr;
    ImportFile(ui, drives, *db, tariffFile, std::move(seen.file), preview, state, context.trialRun, fileReport);
    db->close();
    ui.messageBox("Fertig!", Icon::none, Buttons::ok);
  }
}

}  // namespace tu
