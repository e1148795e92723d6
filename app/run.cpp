#include "app/run.h"

#include <exception>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "import/change_report.h"
#include "import/import_tariffs.h"
#include "import/report_writer.h"
#include "platform/env.h"
#include "platform/errors.h"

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
int ReportRuntimeError(UserInterface& ui, const Error& error, const ChangeReport& report) {
  std::string text = RuntimeErrorMessage(error);
  const std::string data = DataText(report);
  const std::string advice = Advice(error, report.failedFile());
  if (!data.empty() || !advice.empty()) text += std::string(kNewLine) + kNewLine + data;
  if (!advice.empty()) text += (data.empty() ? "" : kNewLine) + advice;
  ui.setPointer(Pointer::normal);
  ui.messageBox(text, Icon::critical, Buttons::ok);
  return 1;
}

// Every database lies on drive W:. Without its root the share is not
// mapped, and the user learns that instead of a run that ends without a word.
bool DriveConnected(UserInterface& ui, const Drives& drives) {
  const std::string root = drives.hostPath("W:\\");
  if (Env::Default().isDirectory(root)) return true;
  ui.messageBox("Laufwerk W: ist nicht verbunden (" + root +
                    ").\r\nBinden Sie die Freigabe der Praxis dort ein oder nennen Sie ihr Verzeichnis in "
                    "TARIFUPDATE_DRIVE_W.",
                Icon::critical, Buttons::ok);
  return false;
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
    std::cerr << "tarifupdate: nicht eingespielt in " << dbPath << ": " << Joined(files[dbPath]) << " ("
              << causes[dbPath] << ")\n";
  }
}

}  // namespace

int RunSequence(UserInterface& ui, Drives& drives, const RunOptions& options) {
  // Rows, counts and warnings are gathered only where someone asked for
  // them; the outcome of each file always is.
  const bool details = options.trialRun || !options.reportPath.empty();
  ChangeReport report(options.trialRun, details, details ? &ui : nullptr);
  const ImportContext context{options.trialRun, &report};
  if (options.trialRun) ui.showRunKind(kTrialRunNotice);
  if (!DriveConnected(ui, drives)) return 1;

  std::optional<Error> failure;
  try {
    for (const char* dbPath : kDatabasePaths) ImportTariffs(ui, drives, dbPath, context);
  } catch (const Error& error) {
    failure = error;
  } catch (const std::bad_alloc&) {
    failure = Error(kOutOfMemory);
  } catch (const std::exception& unexpected) {
    failure = Error(kInternal).withContext(unexpected.what());
  }
  if (failure) report.runFailed(*failure);

  // The report is on disk before the error box waits for its OK.
  const std::string notWritten = options.reportPath.empty() ? "" : WriteReportFile(report, options.reportPath);
  int status = 0;
  if (failure) {
    status = ReportRuntimeError(ui, *failure, report);
  } else if (options.yes && report.anyLeftOut()) {
    status = kStatusLeftOut;
  }
  if (options.yes) NameLeftOut(report);
  if (!notWritten.empty()) {
    ui.messageBox("Der Bericht " + options.reportPath + " konnte nicht geschrieben werden: " + notWritten + ".",
                  Icon::critical, Buttons::ok);
    status = 1;
  }
  return status;
}

}  // namespace tu
