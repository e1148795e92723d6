// The change report: what a run did to each practice database, gathered
// while each tariff file is imported.
//
// The import hands the report what it learns anyway: the rows a statement
// changed (execute returns their number), the prices of a Tarife row before
// and after its edit, and what the reader sees in the file. The report sends
// no statement of its own and never reads the database a second time.
//
// A ChangeReport lives for one run; it holds one FileReport per database and
// tariff file, in the order of the run. The run sequence always gathers the
// details (the run's log and the summary need them); without details a
// FileReport keeps only the file's outcome.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "base/money.h"
#include "db/database.h"
#include "import/tariff_update.h"
#include "ui/ui.h"

namespace tu {

// A Tarife row that the import added or updated. Old values are empty for an
// added row, and where the row held null or no number.
struct TarifeChange {
  bool added = false;
  int16_t kasseNr = 0;
  int16_t leistungNr = 0;
  Date giltAb;
  std::optional<Money> oldKassepreis, oldPrivatpreis;
  std::optional<int64_t> oldMischleistung;
  Money kassepreis, privatpreis;
  int64_t mischleistung = 0;
};

// The repricing statement of one Kasse and service: the treatments it
// repriced, or the error number it failed with (then shown in a box).
struct Repricing {
  int16_t kasseNr = 0;
  int16_t leistungNr = 0;
  Date from;  // the first treatment date the statement takes
  Date end;   // the first date after the period
  int64_t treatments = 0;
  int failedWith = 0;  // 0: carried out
};

// One step of the housekeeping before the file is read, with the rows it
// changed; steps that failed (and were skipped) are not listed.
struct Housekeeping {
  std::string statement;
  std::string description;  // German, for the report's reader
  int64_t rows = 0;
};

enum class WarningKind {
  unknownGroup,     // a header group that matches no Kasse
  blanksInGroup,    // an abbreviation with blanks around it
  neverRepriced,    // a service line of service 100 or above
  ignoredLine,      // a line after DATUM that is not empty and was ignored
  schillingAmount,  // an amount without "€", read as schilling
  pointAmount,      // "12.50": the point is a thousands separator
  previousHeader,   // service lines that use the header of the previous file
  noDatum,          // a file without DATUM: it changes nothing
  noHeader,         // a file without any header: it changes nothing
  reversedPeriod,   // the period ends before it starts
  periodNotToday,   // today lies outside the period: Tarife stays unchanged
  negativeKasse,    // a Kasse of a group with a negative number: passed over
  blanksInAmount,   // blanks around an amount field change how it reads
  passwordReadable, // the connection file holds a password that others may read
};

// The name of a kind in the JSON report.
const char* KindName(WarningKind kind);

struct Warning {
  int64_t line = 0;  // line of the tariff file, 0 where there is none
  WarningKind kind;
  std::string text;  // German, one line
};

// A file keeps its first kWarningsKept warnings word for word and counts
// the others: a file that warns on each of a million lines would otherwise
// hold their texts, for the question, the report and the run log, at many
// times its own size. The front end hears every one as it arises.
inline constexpr size_t kWarningsKept = 1000;

enum class Outcome {
  pending,    // not yet read to its end
  committed,  // stored
  trialRun,   // rolled back: a trial run
  declined,   // the user answered No
  leftOut,    // not imported: the database was not released (Cancel)
  failed,     // an error ended the run inside this file; rolled back
};

// Why a file was left out: its database could not be opened, or the user
// answered Cancel to the request to close the practice program (with --yes:
// the request given up).
enum class LeftOut { notOpened, cancelled };

// The name of an outcome in the JSON report.
const char* OutcomeName(Outcome outcome);

class FileReport {
 public:
  // `details`: gather rows, counts and warnings; otherwise the hooks below
  // gather nothing and only the outcome is kept. `ui` receives each warning
  // as it arises (null: nobody).
  FileReport(std::string dbPath, std::string file, bool details, UserInterface* ui);
  // The null object: a report of `file` that gathers nothing and that nobody
  // reads, for the import steps called without a report.
  static FileReport Unreported(std::string file = "");
  FileReport(FileReport&&) noexcept;
  FileReport& operator=(FileReport&&) noexcept;
  ~FileReport();

  // ---- Hooks of the reader
  void period(int64_t line, Date validFrom, Date validEnd);
  void header(int64_t line);
  // A non-empty line after the period that is neither header nor service line.
  void ignoredLine(int64_t line, const std::string& text);
  void serviceLine(int64_t line, int16_t leistungNr, bool haveHeader);
  void group(int64_t line, const std::string& group, bool matched);
  // The current row of the Kassen lookup: notes its number and abbreviation.
  void kasse(const db::ResultSet& kassen);
  // The current row of the Kassen lookup has a negative number: the import
  // passes it over.
  void negativeKasse(int64_t line, const std::string& group, const db::ResultSet& kassen);
  // The same for a Kasse known by its number and abbreviation.
  void negativeKasse(int64_t line, const std::string& group, int64_t kasseNr, const std::string& kuerzel);
  // The amount fields of one column group, TAB-separated.
  void amounts(int64_t line, const std::string& fields);
  // The file as read from disk: its size in bytes and its SHA-256.
  void source(int64_t bytes, const std::string& checksum);
  // The end of the file: whether it had a period and whether a header holds.
  void fileRead(bool dateSeen, bool haveHeader);

  // ---- Hooks of the tariff history and the repricing
  void surchargesConverted(int64_t rows);
  // The row found for the update, before its edit: its old prices.
  void updatingRow(const db::ResultSet& row);
  // The row as edited, before it is saved: its new prices. It counts once
  // rowSaved says the save went through.
  void savingRow(const TariffUpdate& update, const db::ResultSet& row);
  void rowSaved();
  void repriced(const TariffUpdate& update, Date from, int64_t treatments);
  void repricingFailed(const TariffUpdate& update, Date from, const Error& error);
  void housekeeping(const std::string& statement, const std::string& description, int64_t rows);

  // ---- Hooks of the import
  // A warning about the database rather than the file, which the import
  // has already shown: the report keeps it.
  void databaseWarning(WarningKind kind, const std::string& text);

  // ---- The outcome
  void committed() { outcome_ = Outcome::committed; }
  void rolledBack() { outcome_ = Outcome::trialRun; }
  void declined() { outcome_ = Outcome::declined; }
  // The warnings the file showed before it was imported, kept for a file
  // that is then not imported (declined); they are not sent to the front
  // end again.
  void warnedBeforehand(const std::vector<Warning>& warnings, int64_t count);
  // `cause`: why the database was not released, German.
  void leftOut(const std::string& cause, LeftOut how = LeftOut::notOpened);
  // `line`: the line of the file read last, 0 when reading had not begun.
  void failed(const Error& error, int64_t line);

  const std::string& dbPath() const { return dbPath_; }
  const std::string& file() const { return file_; }
  // 0 and empty until the file has been read.
  int64_t fileBytes() const { return fileBytes_; }
  const std::string& checksum() const { return checksum_; }
  bool details() const { return details_; }
  Outcome outcome() const { return outcome_; }
  // An error rolled the file back: nothing of what it lists was stored.
  bool rolledBackByError() const { return outcome_ == Outcome::failed; }
  const std::string& leftOutCause() const { return leftOutCause_; }
  LeftOut leftOutHow() const { return leftOutHow_; }
  int errorNumber() const { return errorNumber_; }
  const std::string& errorText() const { return errorText_; }
  int64_t errorLine() const { return errorLine_; }

  // ---- What was gathered (nothing without details)
  bool hasPeriod() const;
  Date validFrom() const;
  Date validEnd() const;
  const std::vector<TarifeChange>& tarife() const;
  const std::vector<Repricing>& repricings() const;
  const std::vector<Housekeeping>& housekeepingSteps() const;
  // The warnings of the first lines, at most kWarningsKept, in the order of
  // their lines (those of no line first), and how many the file gave in all.
  const std::vector<Warning>& warnings() const;
  int64_t warningCount() const;
  int64_t surcharges() const;
  // The abbreviation of a Kasse the lookups found; empty when none did.
  std::string kuerzel(int16_t kasseNr) const;
  int64_t tarifeAdded() const;
  int64_t tarifeUpdated() const;
  int64_t treatmentsRepriced() const;

 private:
  class Gathering;    // the hooks that gather
  class NoGathering;  // the hooks that gather nothing

  std::string dbPath_;
  std::string file_;
  bool details_;
  std::unique_ptr<Gathering> gathering_;
  int64_t fileBytes_ = 0;
  std::string checksum_;

  Outcome outcome_ = Outcome::pending;
  std::string leftOutCause_;
  LeftOut leftOutHow_ = LeftOut::notOpened;
  int errorNumber_ = 0;
  std::string errorText_;
  int64_t errorLine_ = 0;
};

class ChangeReport {
 public:
  // `details`: gather rows, counts and warnings; otherwise only outcomes.
  // `ui` receives the warnings as they arise (null: nobody).
  ChangeReport(bool trialRun, bool details, UserInterface* ui = nullptr);

  // A new entry for `file` imported into `dbPath`; it stays valid for the
  // life of the report.
  FileReport& startFile(const std::string& dbPath, const std::string& file);
  // An error that ended the run (also outside any file).
  void runFailed(const Error& error);

  bool trialRun() const { return trialRun_; }
  // The run takes back the files stored last instead of importing.
  void setUndo(bool undo) { undo_ = undo; }
  bool undo() const { return undo_; }
  bool details() const { return details_; }
  const std::deque<FileReport>& files() const { return files_; }
  // The file being imported when an error ended the run; null when the
  // error struck outside a file.
  const FileReport* failedFile() const;
  bool endedByError() const { return endedByError_; }
  int errorNumber() const { return errorNumber_; }
  const std::string& errorText() const { return errorText_; }
  bool anyLeftOut() const;
  // When the run began, local time, "yyyy-mm-dd hh:mm", and where.
  const std::string& started() const { return started_; }
  const std::string& computer() const { return computer_; }
  int64_t warningCount() const;

 private:
  bool trialRun_;
  bool undo_ = false;
  bool details_;
  UserInterface* ui_;
  std::deque<FileReport> files_;
  bool endedByError_ = false;
  int errorNumber_ = 0;
  std::string errorText_;
  std::string started_;
  std::string computer_;
};

}  // namespace tu
