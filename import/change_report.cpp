#include "import/change_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "base/text.h"
#include "import/amounts.h"
#include "import/report_text.h"
#include "os/env.h"
#include "os/global_subs.h"

namespace tu {

namespace {

// „text“, with its control characters made visible.
std::string Quoted(const std::string& text) { return "\xE2\x80\x9E" + ShownInReport(text) + "\xE2\x80\x9C"; }

std::optional<Money> MoneyOf(const db::Value& value) {
  if (value.isMoney() || value.isInteger()) return value.money();
  if (value.isReal()) return Money::FromDouble(value.real());
  return std::nullopt;
}

std::optional<int64_t> IntegerOf(const db::Value& value) {
  if (value.isInteger()) return value.integer();
  if (value.isBoolean()) return value.boolean() ? 1 : 0;
  return std::nullopt;
}

bool HasBlanksAround(std::string_view piece) { return !piece.empty() && (piece.front() == ' ' || piece.back() == ' '); }

// The first abbreviation of `group` with blanks around it; empty when none.
std::string AbbreviationWithBlanks(const std::string& group) {
  size_t start = 0;
  for (;;) {
    const size_t comma = group.find(',', start);
    const std::string piece = group.substr(start, comma - start);
    if (HasBlanksAround(piece)) return piece;
    if (comma == std::string::npos) return "";
    start = comma + 1;
  }
}

// "12.50": a point followed by exactly two digits, in an amount without a
// comma. The point only separates thousands, so this reads as 1250.
bool HasPointBeforeTwoDigits(std::string_view field) {
  if (field.find(',') != std::string_view::npos) return false;
  auto isDigit = [&](size_t i) { return i < field.size() && field[i] >= '0' && field[i] <= '9'; };
  for (size_t point = field.find('.'); point != std::string_view::npos; point = field.find('.', point + 1)) {
    if (isDigit(point + 1) && isDigit(point + 2) && !isDigit(point + 3)) return true;
  }
  return false;
}

// "12,50 €", or "12,05 Schilling (0,8757 €)".
std::string AmountText(const ParsedAmount& amount) {
  if (amount.currency == "EUR") return GermanAmount(amount.value) + " €";
  return GermanAmount(amount.value) + " Schilling (" +
         GermanAmount(Money::FromDouble(amount.value.toDouble() / ATS_PER_EUR)) + " €)";
}

std::string PeriodText(Date from, Date end) { return GermanDate(from) + " bis " + GermanDate(end.addDays(-1)); }

}  // namespace

const char* KindName(WarningKind kind) {
  switch (kind) {
    case WarningKind::unknownGroup:
      return "unknownGroup";
    case WarningKind::blanksInGroup:
      return "blanksInGroup";
    case WarningKind::neverRepriced:
      return "neverRepriced";
    case WarningKind::ignoredLine:
      return "ignoredLine";
    case WarningKind::schillingAmount:
      return "schillingAmount";
    case WarningKind::pointAmount:
      return "pointAmount";
    case WarningKind::previousHeader:
      return "previousHeader";
    case WarningKind::noDatum:
      return "noDatum";
    case WarningKind::noHeader:
      return "noHeader";
    case WarningKind::reversedPeriod:
      return "reversedPeriod";
    case WarningKind::periodNotToday:
      return "periodNotToday";
    case WarningKind::negativeKasse:
      return "negativeKasse";
    case WarningKind::blanksInAmount:
      return "blanksInAmount";
    case WarningKind::passwordReadable:
      return "passwordReadable";
  }
  return "";
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::pending:
      return "pending";
    case Outcome::committed:
      return "committed";
    case Outcome::trialRun:
      return "trialRun";
    case Outcome::declined:
      return "declined";
    case Outcome::leftOut:
      return "leftOut";
    case Outcome::failed:
      return "failed";
  }
  return "";
}

// The hooks that gather, and what they gathered.
class FileReport::Gathering {
 public:
  Gathering(std::string where, UserInterface* ui) : where_(std::move(where)), ui_(ui) {}
  virtual ~Gathering() = default;

  virtual void period(int64_t line, Date validFrom, Date validEnd);
  virtual void header(int64_t line);
  virtual void ignoredLine(int64_t line, const std::string& text);
  virtual void serviceLine(int64_t line, int16_t leistungNr, bool haveHeader);
  virtual void group(int64_t line, const std::string& group, bool matched);
  virtual void kasse(const db::ResultSet& kassen);
  virtual void negativeKasse(int64_t line, const std::string& group, int64_t kasseNr, const std::string& kuerzel);
  virtual void amounts(int64_t line, const std::string& fields);
  virtual void fileRead(bool dateSeen, bool haveHeader);
  virtual void surchargesConverted(int64_t rows);
  virtual void updatingRow(const db::ResultSet& row);
  virtual void savingRow(const TariffUpdate& update, const db::ResultSet& row);
  virtual void rowSaved();
  virtual void repriced(const TariffUpdate& update, Date from, int64_t treatments);
  virtual void repricingFailed(const TariffUpdate& update, Date from, const Error& error);
  virtual void housekeeping(const std::string& statement, const std::string& description, int64_t rows);
  virtual void databaseWarning(WarningKind kind, const std::string& text);

 private:
  friend class FileReport;

  void warn(int64_t line, WarningKind kind, const std::string& text);
  // Keeps the warnings in the order of their lines, those of no line
  // first, and of a line in the order found; of more than kWarningsKept
  // those of the first lines.
  void keep(Warning warning) {
    ++warningCount_;
    const auto at = std::upper_bound(warnings_.begin(), warnings_.end(), warning.line,
                                     [](int64_t line, const Warning& kept) { return line < kept.line; });
    if (at == warnings_.end() && warnings_.size() >= kWarningsKept) return;
    warnings_.insert(at, std::move(warning));
    if (warnings_.size() > kWarningsKept) warnings_.pop_back();
  }

  std::string where_;  // "<database>, <file>", as warnings name it
  UserInterface* ui_;

  bool hasPeriod_ = false;
  Date validFrom_, validEnd_;
  int64_t datumLine_ = 0;
  int64_t headerLine_ = 0;  // 0: no header of this file yet
  bool previousHeaderUsed_ = false;
  // Warnings about a column group are given once per file and group.
  std::set<std::string> groupsWarned_;
  std::set<std::string> groupsWithNegative_;
  std::set<std::pair<std::string, int64_t>> negativesWarned_;  // group, KasseNr

  std::vector<TarifeChange> tarife_;
  std::map<std::pair<int16_t, int16_t>, size_t> tarifeIndex_;  // Kasse, service -> tarife_
  std::optional<TarifeChange> found_;                          // between updatingRow and savingRow
  std::optional<TarifeChange> saving_;                         // between savingRow and rowSaved
  std::vector<Repricing> repricings_;
  std::map<std::pair<int16_t, int16_t>, size_t> repricingIndex_;
  std::map<int16_t, std::string> kuerzel_;
  std::vector<Housekeeping> housekeeping_;
  std::vector<Warning> warnings_;
  int64_t warningCount_ = 0;
  int64_t surcharges_ = 0;
};

// A report without details: every hook is ignored, so that the import calls
// them without asking whether anybody listens.
class FileReport::NoGathering final : public Gathering {
 public:
  NoGathering() : Gathering("", nullptr) {}

  void period(int64_t, Date, Date) override {}
  void header(int64_t) override {}
  void ignoredLine(int64_t, const std::string&) override {}
  void serviceLine(int64_t, int16_t, bool) override {}
  void group(int64_t, const std::string&, bool) override {}
  void kasse(const db::ResultSet&) override {}
  void negativeKasse(int64_t, const std::string&, int64_t, const std::string&) override {}
  void amounts(int64_t, const std::string&) override {}
  void fileRead(bool, bool) override {}
  void surchargesConverted(int64_t) override {}
  void updatingRow(const db::ResultSet&) override {}
  void savingRow(const TariffUpdate&, const db::ResultSet&) override {}
  void rowSaved() override {}
  void repriced(const TariffUpdate&, Date, int64_t) override {}
  void repricingFailed(const TariffUpdate&, Date, const Error&) override {}
  void housekeeping(const std::string&, const std::string&, int64_t) override {}
  void databaseWarning(WarningKind, const std::string&) override {}
};

FileReport::FileReport(std::string dbPath, std::string file, bool details, UserInterface* ui)
    : dbPath_(std::move(dbPath)),
      file_(std::move(file)),
      details_(details),
      gathering_(details ? std::make_unique<Gathering>(dbPath_ + ", " + file_, ui) : std::make_unique<NoGathering>()) {}

FileReport FileReport::Unreported(std::string file) { return FileReport("", std::move(file), false, nullptr); }

FileReport::FileReport(FileReport&&) noexcept = default;
FileReport& FileReport::operator=(FileReport&&) noexcept = default;
FileReport::~FileReport() = default;

void FileReport::Gathering::warn(int64_t line, WarningKind kind, const std::string& text) {
  keep(Warning{line, kind, text});
  if (!ui_) return;
  std::string where = where_;
  if (line > 0) where += ", Zeile " + std::to_string(line);
  ui_->warn(where + ": " + text);
}

void FileReport::Gathering::databaseWarning(WarningKind kind, const std::string& text) {
  keep(Warning{0, kind, text});
}

void FileReport::Gathering::period(int64_t line, Date validFrom, Date validEnd) {
  hasPeriod_ = true;
  validFrom_ = validFrom;
  validEnd_ = validEnd;
  datumLine_ = line;
  if (!(validFrom < validEnd)) {
    warn(line, WarningKind::reversedPeriod,
         "Der Zeitraum endet vor seinem Beginn (" + PeriodText(validFrom, validEnd) +
             "): es werden keine Preise in Tarife eingetragen und keine Behandlung wird neu bewertet; nur "
             "Schilling-Aufschläge der Leistungen der Datei werden in Tarife in Euro umgerechnet.");
    return;
  }
  const Date today = Today();
  if (!PeriodIncludes(validFrom, validEnd, today)) {
    warn(line, WarningKind::periodNotToday,
         "Der Zeitraum " + PeriodText(validFrom, validEnd) + " enthält das heutige Datum (" + GermanDate(today) +
             ") nicht: es werden keine Preise in Tarife eingetragen; die Behandlungen des Zeitraums werden neu "
             "bewertet, und Schilling-Aufschläge der Leistungen der Datei werden in Tarife in Euro umgerechnet.");
  }
}

void FileReport::Gathering::header(int64_t line) { headerLine_ = line; }

void FileReport::Gathering::ignoredLine(int64_t line, const std::string& text) {
  // Lines before the DATUM line are read a second time after the rewind;
  // that they are ignored then (a title, a remark) is expected.
  if (line <= datumLine_) return;
  if (UpperCase(text.substr(0, text.find('\t'))) == "DATUM") {
    warn(line, WarningKind::ignoredLine,
         "Die zweite DATUM-Zeile " + Quoted(text) + " wird nicht beachtet: es gilt der Zeitraum der DATUM-Zeile " +
             std::to_string(datumLine_) + " (" + PeriodText(validFrom_, validEnd_) + ").");
    return;
  }
  warn(line, WarningKind::ignoredLine,
       "Die Zeile " + Quoted(text) +
           " wird nicht beachtet: sie ist weder Kopfzeile (GESAMT, MISCH) noch Leistungszeile.");
}

void FileReport::Gathering::serviceLine(int64_t line, int16_t leistungNr, bool haveHeader) {
  if (leistungNr >= 100) {
    warn(line, WarningKind::neverRepriced,
         "Leistung " + std::to_string(leistungNr) +
             ": Behandlungen von Leistungen ab 100 werden nie neu bewertet; nur der Tarif wird eingetragen.");
  }
  if (headerLine_ == 0 && haveHeader && !previousHeaderUsed_) {
    previousHeaderUsed_ = true;
    warn(line, WarningKind::previousHeader,
         "Die Leistungszeilen stehen vor jeder Kopfzeile dieser Datei und verwenden die Kopfzeile der vorigen Datei.");
  }
}

void FileReport::Gathering::group(int64_t line, const std::string& group, bool matched) {
  if (groupsWarned_.count(group)) return;
  const std::string blanks = AbbreviationWithBlanks(group);
  if (matched && blanks.empty()) return;
  // A group of negative Kassen alone has had its warning for each of them.
  if (!matched && blanks.empty() && groupsWithNegative_.count(group)) return;
  groupsWarned_.insert(group);
  const int64_t at = headerLine_ > 0 ? headerLine_ : line;
  if (!matched) {
    warn(at, WarningKind::unknownGroup,
         "Die Spaltengruppe " + Quoted(group) + " passt zu keiner Kasse" +
             (blanks.empty() ? "" : " (die Leerzeichen um das Kürzel " + Quoted(blanks) + " zählen mit)") +
             "; ihre Preise werden nicht eingespielt.");
  } else {
    warn(at, WarningKind::blanksInGroup,
         "Das Kürzel " + Quoted(blanks) + " der Spaltengruppe " + Quoted(group) +
             " hat Leerzeichen am Rand; sie zählen beim Vergleich mit den Kürzeln der Kassen mit.");
  }
}

void FileReport::Gathering::kasse(const db::ResultSet& kassen) {
  const db::Value nr = kassen.field("kassenr");
  if (!nr.isInteger() || nr.integer() < INT16_MIN || nr.integer() > INT16_MAX) return;
  const auto kasseNr = static_cast<int16_t>(nr.integer());
  if (kuerzel_.count(kasseNr)) return;
  const db::Value kuerzel = kassen.field("kuerzel");
  kuerzel_[kasseNr] = kuerzel.isText() ? kuerzel.text() : "";
}

void FileReport::Gathering::negativeKasse(int64_t line, const std::string& group, int64_t kasseNr,
                                          const std::string& kuerzel) {
  groupsWithNegative_.insert(group);
  if (!negativesWarned_.insert({group, kasseNr}).second) return;
  warn(headerLine_ > 0 ? headerLine_ : line, WarningKind::negativeKasse,
       "Die Kasse " + Quoted(kuerzel) + " der Spaltengruppe " + Quoted(group) + " hat die negative Nummer " +
           std::to_string(kasseNr) + "; sie wird übersprungen, ihre Preise werden nicht eingespielt.");
}

void FileReport::Gathering::amounts(int64_t line, const std::string& fields) {
  size_t start = 0;
  for (;;) {
    const size_t tab = fields.find('\t', start);
    const std::string_view raw = std::string_view(fields).substr(start, tab - start);
    const std::string field(TrimBlanks(raw));
    const ParsedAmount parsed = ParseAmount(field);
    if (parsed.currency == "ATS" && parsed.value.units == 0) {
      warn(line, WarningKind::schillingAmount,
           "Der Betrag " + Quoted(field) + " hat kein €-Zeichen; als Schilling wie als Euro ist er 0: der Preis wird "
                                           "0,00 €.");
    } else if (parsed.currency == "ATS") {
      warn(line, WarningKind::schillingAmount,
           "Der Betrag " + Quoted(field) +
               " hat kein €-Zeichen und wird als Schilling gelesen: " + GermanAmount(EuroAmount(field)) + " €.");
    }
    if (const std::optional<ParsedAmount> literal = LiteralAmount(raw);
        raw.size() != field.size() && literal != parsed) {
      warn(line, WarningKind::blanksInAmount,
           "Der Betrag " + Quoted(std::string(raw)) + " hat Leerzeichen am Rand; er wird ohne sie als " +
               AmountText(parsed) + " gelesen. Nach den Regeln des Dateiformats wäre er " +
               (literal ? AmountText(*literal) : std::string("keine Zahl")) +
               "; bitte entfernen Sie die Leerzeichen.");
    }
    if (HasPointBeforeTwoDigits(field)) {
      std::string meant = field;
      meant[meant.rfind('.')] = ',';
      warn(line, WarningKind::pointAmount,
           "Der Betrag " + Quoted(field) + " wird als " + GermanAmount(parsed.value) +
               (parsed.currency == "EUR" ? " €" : " Schilling") +
               " gelesen, denn der Punkt trennt Tausender; gemeint ist wohl " + Quoted(meant) + ".");
    }
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
}

void FileReport::Gathering::fileRead(bool dateSeen, bool haveHeader) {
  if (!dateSeen) {
    warn(0, WarningKind::noDatum, "Die Datei hat keine DATUM-Zeile und ändert daher nichts.");
  } else if (headerLine_ == 0 && !(haveHeader && previousHeaderUsed_)) {
    warn(0, WarningKind::noHeader, "Die Datei hat keine Kopfzeile (GESAMT oder MISCH) und ändert daher nichts.");
  }
}

void FileReport::Gathering::surchargesConverted(int64_t rows) { surcharges_ += rows; }

void FileReport::Gathering::updatingRow(const db::ResultSet& row) {
  TarifeChange old;
  old.oldKassepreis = MoneyOf(row.field("kassepreis"));
  old.oldPrivatpreis = MoneyOf(row.field("privatpreis"));
  old.oldMischleistung = IntegerOf(row.field("mischleistung"));
  found_ = old;
}

void FileReport::Gathering::savingRow(const TariffUpdate& update, const db::ResultSet& row) {
  TarifeChange change = found_.value_or(TarifeChange{});
  change.added = !found_;
  found_.reset();
  change.kasseNr = update.kasseNr;
  change.leistungNr = update.leistungNr;
  change.giltAb = update.validFrom;
  change.kassepreis = MoneyOf(row.field("kassepreis")).value_or(Money{});
  change.privatpreis = MoneyOf(row.field("privatpreis")).value_or(Money{});
  change.mischleistung = IntegerOf(row.field("mischleistung")).value_or(0);
  saving_ = std::move(change);
}

void FileReport::Gathering::rowSaved() {
  if (!saving_) return;
  TarifeChange change = std::move(*saving_);
  saving_.reset();

  // A row this file has added or updated before is the same row again (the
  // period, and so GiltAb, is the file's): it keeps its first old values.
  const std::pair<int16_t, int16_t> key{change.kasseNr, change.leistungNr};
  const auto known = tarifeIndex_.find(key);
  if (!change.added && known != tarifeIndex_.end()) {
    TarifeChange& first = tarife_[known->second];
    first.kassepreis = change.kassepreis;
    first.privatpreis = change.privatpreis;
    first.mischleistung = change.mischleistung;
    return;
  }
  tarifeIndex_[key] = tarife_.size();
  tarife_.push_back(std::move(change));
}

void FileReport::Gathering::repriced(const TariffUpdate& update, Date from, int64_t treatments) {
  // The same Kasse and service again in this file selects the same
  // treatments: the last statement's count is what they now hold.
  const std::pair<int16_t, int16_t> key{update.kasseNr, update.leistungNr};
  const auto known = repricingIndex_.find(key);
  Repricing& entry = known != repricingIndex_.end() ? repricings_[known->second] : repricings_.emplace_back();
  if (known == repricingIndex_.end()) repricingIndex_[key] = repricings_.size() - 1;
  entry = Repricing{update.kasseNr, update.leistungNr, from, update.validEnd, treatments, 0};
}

void FileReport::Gathering::repricingFailed(const TariffUpdate& update, Date from, const Error& error) {
  repriced(update, from, 0);
  repricings_[repricingIndex_[{update.kasseNr, update.leistungNr}]].failedWith = error.number();
}

void FileReport::Gathering::housekeeping(const std::string& statement, const std::string& description, int64_t rows) {
  housekeeping_.push_back(Housekeeping{statement, description, rows});
}

void FileReport::source(int64_t bytes, const std::string& checksum) {
  fileBytes_ = bytes;
  checksum_ = checksum;
}

void FileReport::warnedBeforehand(const std::vector<Warning>& warnings, int64_t count) {
  if (!details_) return;
  gathering_->warnings_ = warnings;
  gathering_->warningCount_ = count;
}

void FileReport::period(int64_t line, Date validFrom, Date validEnd) { gathering_->period(line, validFrom, validEnd); }
void FileReport::header(int64_t line) { gathering_->header(line); }
void FileReport::ignoredLine(int64_t line, const std::string& text) { gathering_->ignoredLine(line, text); }
void FileReport::serviceLine(int64_t line, int16_t leistungNr, bool haveHeader) {
  gathering_->serviceLine(line, leistungNr, haveHeader);
}
void FileReport::group(int64_t line, const std::string& group, bool matched) {
  gathering_->group(line, group, matched);
}
void FileReport::kasse(const db::ResultSet& kassen) { gathering_->kasse(kassen); }
void FileReport::negativeKasse(int64_t line, const std::string& group, const db::ResultSet& kassen) {
  const db::Value nr = kassen.field("kassenr");
  const db::Value kuerzel = kassen.field("kuerzel");
  gathering_->negativeKasse(line, group, nr.integer(), kuerzel.isText() ? kuerzel.text() : "");
}
void FileReport::negativeKasse(int64_t line, const std::string& group, int64_t kasseNr, const std::string& kuerzel) {
  gathering_->negativeKasse(line, group, kasseNr, kuerzel);
}
void FileReport::amounts(int64_t line, const std::string& fields) { gathering_->amounts(line, fields); }
void FileReport::fileRead(bool dateSeen, bool haveHeader) { gathering_->fileRead(dateSeen, haveHeader); }
void FileReport::surchargesConverted(int64_t rows) { gathering_->surchargesConverted(rows); }
void FileReport::updatingRow(const db::ResultSet& row) { gathering_->updatingRow(row); }
void FileReport::savingRow(const TariffUpdate& update, const db::ResultSet& row) { gathering_->savingRow(update, row); }
void FileReport::rowSaved() { gathering_->rowSaved(); }
void FileReport::repriced(const TariffUpdate& update, Date from, int64_t treatments) {
  gathering_->repriced(update, from, treatments);
}
void FileReport::repricingFailed(const TariffUpdate& update, Date from, const Error& error) {
  gathering_->repricingFailed(update, from, error);
}
void FileReport::databaseWarning(WarningKind kind, const std::string& text) {
  gathering_->databaseWarning(kind, text);
}
void FileReport::housekeeping(const std::string& statement, const std::string& description, int64_t rows) {
  gathering_->housekeeping(statement, description, rows);
}

void FileReport::leftOut(const std::string& cause, LeftOut how) {
  outcome_ = Outcome::leftOut;
  leftOutCause_ = cause;
  leftOutHow_ = how;
}

void FileReport::failed(const Error& error, int64_t line) {
  outcome_ = Outcome::failed;
  errorNumber_ = error.number();
  errorText_ = error.description();
  errorLine_ = line;
}

std::string FileReport::kuerzel(int16_t kasseNr) const {
  const auto known = gathering_->kuerzel_.find(kasseNr);
  return known == gathering_->kuerzel_.end() ? std::string() : known->second;
}

bool FileReport::hasPeriod() const { return gathering_->hasPeriod_; }
Date FileReport::validFrom() const { return gathering_->validFrom_; }
Date FileReport::validEnd() const { return gathering_->validEnd_; }
const std::vector<TarifeChange>& FileReport::tarife() const { return gathering_->tarife_; }
const std::vector<Repricing>& FileReport::repricings() const { return gathering_->repricings_; }
const std::vector<Housekeeping>& FileReport::housekeepingSteps() const { return gathering_->housekeeping_; }
const std::vector<Warning>& FileReport::warnings() const { return gathering_->warnings_; }
int64_t FileReport::warningCount() const { return gathering_->warningCount_; }
int64_t FileReport::surcharges() const { return gathering_->surcharges_; }

int64_t FileReport::tarifeAdded() const {
  int64_t added = 0;
  for (const TarifeChange& change : tarife()) added += change.added ? 1 : 0;
  return added;
}

int64_t FileReport::tarifeUpdated() const { return static_cast<int64_t>(tarife().size()) - tarifeAdded(); }

int64_t FileReport::treatmentsRepriced() const {
  int64_t treatments = 0;
  for (const Repricing& repricing : repricings()) treatments += repricing.treatments;
  return treatments;
}

ChangeReport::ChangeReport(bool trialRun, bool details, UserInterface* ui)
    : trialRun_(trialRun), details_(details), ui_(ui) {
  const LocalTime now = Env::Default().localNow();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", now.year, now.month, now.day, now.hour, now.minute);
  started_ = text;
  computer_ = computername();
}

FileReport& ChangeReport::startFile(const std::string& dbPath, const std::string& file) {
  return files_.emplace_back(dbPath, file, details_, details_ ? ui_ : nullptr);
}

void ChangeReport::runFailed(const Error& error) {
  endedByError_ = true;
  errorNumber_ = error.number();
  errorText_ = error.description();
}

const FileReport* ChangeReport::failedFile() const {
  // An error that is no tu::Error (no memory) leaves its file pending.
  if (!endedByError_ || files_.empty()) return nullptr;
  const Outcome last = files_.back().outcome();
  return last == Outcome::failed || last == Outcome::pending ? &files_.back() : nullptr;
}

bool ChangeReport::anyLeftOut() const {
  for (const FileReport& file : files_) {
    if (file.outcome() == Outcome::leftOut) return true;
  }
  return false;
}

int64_t ChangeReport::warningCount() const {
  int64_t count = 0;
  for (const FileReport& file : files_) count += file.warningCount();
  return count;
}

}  // namespace tu
