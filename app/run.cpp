#include "app/run.h"

#include <exception>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/run_record.h"
#include "base/errors.h"
#include "import/change_report.h"
#include "import/import_tariffs.h"
#include "import/report_writer.h"
#include "import/undo.h"
#include "os/env.h"
#include "os/global_subs.h"
#include "os/settings.h"
#include "os/text_file.h"

namespace tu {

namespace {

constexpr const char* kNewLine = "\r\n";

// The files stored by this run, as "tarif1.txt in W:\...\Quintaro.mdb".
std::vector<std::string> CommittedFiles(const ChangeReport& report) {
  std::vector<std::string> committed;
  for (const FileReport& file : report.files()) {
    if (file.outcome() == Outcome::committed) committed.push_back(file.file() + " in " + file.dbPath());
  }
  return committed;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// What became of the data: the file that was not imported, and that its
// database is as before it, or which earlier files were stored.
std::string DataText(const ChangeReport& report) {
  const FileReport* failed = report.failedFile();
  const std::vector<std::string> committed = CommittedFiles(report);
  std::string text;
  if (failed) {
    text = "Die Datei " + failed->file() + " wurde nicht eingespielt; die Datenbank " + failed->dbPath() +
           (committed.empty() ? " ist unverändert." : " ist so, wie sie vor dieser Datei war.");
  }
  if (!committed.empty()) {
    if (!text.empty()) text += kNewLine;
    text += "Gespeichert sind die vorher eingespielten Dateien: " + Joined(committed) + ".";
  }
  return text;
}

// "Die Datenbank hat nicht den erwarteten Aufbau: ..." when the engine did
// not find a table or column; empty otherwise.
std::string MissingSchemaText(const Error& error) {
  if (error.object().empty()) return "";
  switch (error.kind()) {
    case ErrorKind::kMissingTable:
      return "Die Datenbank hat nicht den erwarteten Aufbau: Tabelle " + error.object() + " fehlt.";
    case ErrorKind::kMissingColumn:
      return "Die Datenbank hat nicht den erwarteten Aufbau: Spalte " + error.object() + " fehlt" +
             (error.objectTable().empty() ? "" : " in " + error.objectTable()) + ".";
    default:
      return "";
  }
}

// One line of advice for the frequent causes; empty for the others.
std::string Advice(const Error& error, const FileReport* failed) {
  switch (error.number()) {
    case kInvalidArgument:
    case kOverflow:
    case kTypeMismatch:
      if (failed && failed->errorLine() > 0) {
        return "Bitte berichtigen Sie Zeile " + std::to_string(failed->errorLine()) + " der Datei " + failed->file() +
               " und starten Sie das Programm noch einmal.";
      }
      return "";
    case kDatabaseFull:
      return "Der Datenträger ist voll: bitte schaffen Sie Platz auf dem Laufwerk der Datenbank und starten Sie das "
             "Programm noch einmal.";
    case kDatabaseReadOnly:
      return "Die Datenbank ist schreibgeschützt: bitte erlauben Sie das Schreiben in die Datei und ihr Verzeichnis "
             "und starten Sie das Programm noch einmal.";
  }
  return MissingSchemaText(error);
}

// The report of an error that ends the program: "Laufzeitfehler <number>:
// <description>" first, then in German what became of the data and, for the
// frequent causes, what to do. By the time it is shown the open transaction
// has been rolled back, as the import unwound.
int ReportRuntimeError(UserInterface& ui, const Error& error, const ChangeReport& report,
                       const std::vector<std::string>& notReached) {
  std::string text = RuntimeErrorMessage(error);
  std::string data = DataText(report);
  if (!notReached.empty()) {
    data += (data.empty() ? "" : kNewLine) + std::string("Nicht bearbeitet: ") + Joined(notReached) + ".";
  }
  const std::string advice = Advice(error, report.failedFile());
  if (!data.empty() || !advice.empty()) text += std::string(kNewLine) + kNewLine + data;
  if (!advice.empty()) text += (data.empty() ? "" : kNewLine) + advice;
  ui.setPointer(Pointer::normal);
  ui.messageBox(text, Icon::critical, Buttons::ok);
  return 1;
}

// How the user connects drive W:, on each system. The variable that names
// its folder is for whoever installs the program (README, man page), not
// for the practice's staff.
#ifdef _WIN32
constexpr const char* kMapDriveAdvice =
    "Verbinden Sie die Freigabe der Praxis als Netzlaufwerk W: (Explorer: Netzlaufwerk verbinden).";
#else
constexpr const char* kMapDriveAdvice =
    "Binden Sie die Freigabe der Praxis dort ein.";
#endif

// Every database lies on drive W:. Without its root the share is not
// mapped, and the user learns that instead of a run that ends without a word.
// A front end that can choose a folder for the drive offers that; the run
// then goes on with the folder chosen.
bool DriveConnected(UserInterface& ui, Drives& drives) {
  // TARIFUPDATE_DRIVE_W wins over the folder kept in the settings.
  if (!Env::Default().driveRootFixed('W')) {
    std::string problem;
    if (const std::string kept = KeptDriveRoot('W', &problem); !kept.empty()) drives.setRoot('W', kept);
    if (!problem.empty()) ui.logstr(problem);
  }
  for (;;) {
    const std::string root = drives.hostPath("W:\\");
    if (Env::Default().isDirectory(root)) return true;
    const std::string chosen =
        ui.driveMissing('W', "Laufwerk W: ist nicht verbunden (" + root + ").\r\n" + kMapDriveAdvice);
    if (chosen.empty()) return false;
    drives.setRoot('W', chosen);
  }
}

// Appends the run's block to tarifupdate.log beside the database, for the
// files of `dbPath` from `first` on, those left out with their cause. A log
// that cannot be written is said in the program's log; the import goes on.
void RecordRun(UserInterface& ui, const Drives& drives, const ChangeReport& report, const RunCircumstances& run,
               const std::string& dbPath, size_t first) {
  std::vector<const FileReport*> files;
  for (size_t i = first; i < report.files().size(); ++i) files.push_back(&report.files()[i]);
  if (files.empty()) return;
  const std::string logPath = pathnameof(dbPath) + kRunLogName;
  std::string problem;
  try {
    problem = AppendToFile(drives.hostPath(logPath), RunLogBlock(run, report, dbPath, files));
  } catch (const Error& error) {
    problem = error.description();
  }
  if (!problem.empty()) ui.logstr("Das Protokoll " + logPath + " konnte nicht geschrieben werden: " + problem + ".");
}

// Each database with files left out, as one line on stderr.
void NameLeftOut(const ChangeReport& report) {
  std::map<std::string, std::vector<std::string>> files;
  std::map<std::string, std::string> causes;
  std::vector<std::string> order;
  for (const FileReport& file : report.files()) {
    if (file.outcome() != Outcome::leftOut) continue;
    if (!files.count(file.dbPath())) order.push_back(file.dbPath());
    files[file.dbPath()].push_back(file.file());
    causes[file.dbPath()] = file.leftOutCause();
  }
  for (const std::string& dbPath : order) {
    std::cerr << "tarifupdate: " << (report.undo() ? "nicht zurückgenommen in " : "nicht eingespielt in ") << dbPath
              << ": " << Joined(files[dbPath]) << " (" << causes[dbPath] << ")\n";
  }
}

// The run's databases, which no file the program writes may be.
void GuardDatabases(const Drives& drives) {
  std::vector<GuardedFile> databases;
  for (const char* dbPath : kDatabasePaths) databases.push_back({drives.hostPath(dbPath), dbPath});
  GuardFiles(std::move(databases));
}

// A report that the rule for written files would refuse at its end is
// refused before the run starts, with a box; false then.
bool ReportPlaceAccepted(UserInterface& ui, const std::string& reportPath) {
  const PlaceFound found = Env::Default().writePlace(reportPath);
  const std::string refusal = RuleRefusal(found);
  if (refusal.empty()) return true;
  // A report written over a database of the run would destroy it.
  const std::string why = found.guardedAs.empty()
                              ? " wird nicht geschrieben: " + refusal + "."
                              : " ist die Datenbank " + found.guardedAs + " und wird nicht geschrieben.";
  ui.messageBox("Der Bericht " + reportPath + why + "\r\nBitte nennen Sie für den Bericht eine andere Datei.",
                Icon::critical, Buttons::ok);
  return false;
}

}  // namespace

int RunSequence(UserInterface& ui, Drives& drives, const RunOptions& options) {
  // Rows, counts and warnings are gathered for every run: the run's log
  // beside each database and the summary need them, and each warning
  // reaches the front end as it arises.
  ChangeReport report(options.trialRun, true, &ui);
  report.setUndo(options.undo);
  const RunCircumstances circumstances = CurrentCircumstances(options.trialRun);
  // An undo tried without storing shows both; a window keeps the trial's
  // band, which says that nothing changes.
  if (options.undo) ui.showRunKind(RunKind::undo);
  if (options.trialRun) ui.showRunKind(RunKind::trial);
  if (!DriveConnected(ui, drives)) return 1;
  GuardDatabases(drives);
  if (!options.reportPath.empty() && !ReportPlaceAccepted(ui, options.reportPath)) return 1;

  std::optional<Error> failure;
  size_t reached = 0;
  for (; reached < kDatabasePaths.size() && !failure; ++reached) {
    const char* dbPath = kDatabasePaths[reached];
    const ImportContext context{options.trialRun, &report, static_cast<int>(reached + 1),
                                static_cast<int>(kDatabasePaths.size())};
    const size_t first = report.files().size();
    try {
      if (options.undo) {
        UndoLastImport(ui, drives, dbPath, context);
      } else {
        ImportTariffs(ui, drives, dbPath, context);
      }
    } catch (const Error& error) {
      failure = error;
    } catch (const std::bad_alloc&) {
      failure = Error(kOutOfMemory);
    } catch (const std::exception& unexpected) {
      failure = Error(kInternal).withContext(unexpected.what());
    }
    if (failure) report.runFailed(*failure);
    RecordRun(ui, drives, report, circumstances, dbPath, first);
  }
  // The databases after the one an error ended the run in, as far as they
  // are there.
  std::vector<std::string> notReached;
  for (size_t i = reached; failure && i < kDatabasePaths.size(); ++i) {
    if (drives.isNormalFile(kDatabasePaths[i])) notReached.push_back(kDatabasePaths[i]);
  }

  // The report is on disk before the error box waits for its OK.
  const std::string notWritten = options.reportPath.empty() ? "" : WriteReportFile(report, options.reportPath);
  int status = 0;
  if (failure) {
    status = ReportRuntimeError(ui, *failure, report, notReached);
  } else if (options.yes && report.anyLeftOut()) {
    status = kStatusLeftOut;
  }
  if (options.yes) NameLeftOut(report);
  if (!notWritten.empty()) {
    ui.messageBox("Der Bericht " + options.reportPath + " konnte nicht geschrieben werden: " + notWritten + ".",
                  Icon::critical, Buttons::ok);
    status = 1;
  }
  if (!report.files().empty() || failure) {
    ui.showSummary(SummaryLines(report, notReached, notWritten.empty() ? options.reportPath : ""));
  }
  return status;
}

}  // namespace tu
