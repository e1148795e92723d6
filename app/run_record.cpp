#include "app/run_record.h"

#include <cstdio>

#include "base/german.h"
#include "import/report_text.h"
#include "os/env.h"
#include "os/global_subs.h"
#include "ui/ui.h"

namespace tu {

namespace {

constexpr const char* kCrLf = "\r\n";

// The rows a file changed; the schilling surcharges converted where there
// were any, which a file also converts when it stores no price.
std::string Counts(const FileReport& file) {
  std::string counts = "Tarife neu: " + GermanNumber(file.tarifeAdded()) + ", Tarife geändert: " +
                       GermanNumber(file.tarifeUpdated()) + ", Behandlungen neu bewertet: " +
                       GermanNumber(file.treatmentsRepriced());
  if (file.surcharges() > 0)
    counts += ", Schilling-Aufschläge in Tarife in Euro umgerechnet: " + GermanNumber(file.surcharges());
  return counts;
}

bool Stored(const FileReport& file) {
  return file.outcome() == Outcome::committed || file.outcome() == Outcome::trialRun;
}

// "Laufzeitfehler <number>: <description>" of a file that failed; empty
// for the others.
std::string ErrorOf(const FileReport& file, const ChangeReport* run) {
  if (file.outcome() == Outcome::failed)
    return "Laufzeitfehler " + std::to_string(file.errorNumber()) + ": " + file.errorText();
  if (file.outcome() == Outcome::pending && run && run->endedByError())
    return "Laufzeitfehler " + std::to_string(run->errorNumber()) + ": " + run->errorText();
  return "";
}

// What became of a file that the run was to take back.
std::string UndoOutcomeText(const FileReport& file, const ChangeReport& report) {
  switch (file.outcome()) {
    case Outcome::committed:
      return "zurückgenommen";
    case Outcome::trialRun:
      return "Rücknahme nur probiert, nichts geändert";
    case Outcome::declined:
      return "nicht zurückgenommen (Antwort Nein)";
    case Outcome::leftOut:
      return "nicht zurückgenommen: " + file.leftOutCause();
    case Outcome::failed:
    case Outcome::pending:
      break;
  }
  return "nicht zurückgenommen, unverändert: " + ErrorOf(file, &report);
}

}  // namespace

RunCircumstances CurrentCircumstances(bool trialRun) {
  const LocalTime now = Env::Default().localNow();
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", now.day, now.month, now.year, now.hour,
                now.minute, now.second);
  return RunCircumstances{text, computername(), username(), trialRun};
}

std::string RunLogBlock(const RunCircumstances& run, const ChangeReport& report, const std::string& dbPath,
                        const std::vector<const FileReport*>& files) {
  // What comes from the environment or a file is one line each, with its
  // control characters as a terminal shows them: a line break in a name
  // cannot forge a line of the log.
  std::string block = "=== " + run.when + " · Rechner " + ShownInReport(run.computer) + " · Benutzer " +
                      ShownInReport(run.user) + " · " +
                      (run.trialRun ? "Probelauf, nichts gespeichert" : "echter Lauf") +
                      (report.undo() ? " · Rücknahme des letzten Imports" : "") + kCrLf;
  block += "Datenbank: " + dbPath + kCrLf;
  for (const FileReport* file : files) {
    block += "Datei: " + ShownInReport(file->file());
    if (!file->checksum().empty())
      block += " (" + GermanNumber(file->fileBytes()) + " Bytes, SHA-256 " + file->checksum() + ")";
    block += kCrLf;
    block +=
        "  Ergebnis: " + ShownInReport(report.undo() ? UndoOutcomeText(*file, report) : OutcomeText(*file)) + kCrLf;
    if (Stored(*file) && !report.undo()) block += "  " + Counts(*file) + kCrLf;
    block += "  Warnungen: " + std::to_string(file->warningCount()) + kCrLf;
    for (const Warning& warning : file->warnings()) {
      block += "    ";
      if (warning.line > 0) block += "Zeile " + std::to_string(warning.line) + ": ";
      block += ShownInReport(warning.text) + kCrLf;
    }
    if (const std::string more = MoreWarningsText(*file); !more.empty()) block += "    " + more + kCrLf;
    if (const std::string error = ErrorOf(*file, &report); !error.empty()) {
      block += "  Fehler: " + ShownInReport(error) + kCrLf;
      if (file->errorLine() > 0) block += "  in Zeile " + std::to_string(file->errorLine()) + kCrLf;
    }
  }
  return block + kCrLf;
}

std::vector<std::string> SummaryLines(const ChangeReport& report, const std::vector<std::string>& notReached,
                                      const std::string& reportPath) {
  std::vector<std::string> lines;
  if (report.trialRun()) lines.push_back("Probelauf: es wurde nichts gespeichert.");
  for (const FileReport& file : report.files()) {
    std::string line = file.dbPath() + ": " + file.file() + " ";
    if (report.undo()) {
      lines.push_back(line + UndoOutcomeText(file, report));
      continue;
    }
    switch (file.outcome()) {
      case Outcome::committed:
        line += "gespeichert" + WithFindings(file) + " (" + Counts(file) + ")";
        break;
      case Outcome::trialRun:
        line += "nur probiert, nichts gespeichert" + WithFindings(file) + " (" + Counts(file) + ")";
        break;
      case Outcome::declined:
        line += "nicht eingespielt (Antwort Nein)";
        break;
      case Outcome::leftOut:
        line += "ausgelassen: " + file.leftOutCause();
        break;
      case Outcome::failed:
      case Outcome::pending:
        line += "nicht eingespielt, zurückgenommen: " + ErrorOf(file, &report);
        break;
    }
    lines.push_back(line);
  }
  for (const std::string& dbPath : notReached)
    lines.push_back(dbPath + ": nicht bearbeitet, ein Fehler hat den Lauf vorher beendet");
  if (!reportPath.empty()) lines.push_back("Bericht: " + reportPath);
  return lines;
}

}  // namespace tu
