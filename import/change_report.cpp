#include "import/change_report.h"

#include <ctime>
#include <utility>

#include "import/amounts.h"
#include "platform/global_subs.h"
#include "platform/text.h"

namespace tu {

namespace {

// „text“, with its control characters made visible.
std::string Quoted(const std::string& text) { return "\xE2\x80\x9E" + Visible(text) + "\xE2\x80\x9C"; }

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
    case WarningKind::passwordReadable:
      return "passwordReadable";
  }
  return "";
}

FileReport::FileReport(std::string dbPath, std::string file, bool details, UserInterface* ui)
    : dbPath_(std::move(dbPath)), file_(std::move(file)), details_(details), ui_(ui) {}

void FileReport::warn(int64_t line, WarningKind kind, const std::string& text) {
  warnings_.push_back(Warning{line, kind, text});
  if (!ui_) return;
  std::string where = dbPath_ + ", " + file_;
  if (line > 0) where += ", Zeile " + std::to_string(line);
  ui_->warn(where + ": " + text);
}

void FileReport::databaseWarning(WarningKind kind, const std::string& text) {
  if (details_) warnings_.push_back(Warning{0, kind, text});
}

void FileReport::period(int64_t line, Date validFrom, Date validEnd) {
  if (!details_) return;
  hasPeriod_ = true;
  validFrom_ = validFrom;
  validEnd_ = validEnd;
  datumLine_ = line;
  if (!(validFrom < validEnd)) {
    warn(line, WarningKind::reversedPeriod,
         "Der Zeitraum endet vor seinem Beginn (" + PeriodText(validFrom, validEnd) +
             "); die Tarife bleiben unverändert, und keine Behandlung wird neu bewertet.");
    return;
  }
  const Date today = Today();
  if (!(validFrom <= today && today < validEnd)) {
    warn(line, WarningKind::periodNotToday,
         "Der Zeitraum " + PeriodText(validFrom, validEnd) + " enthält das heutige Datum (" + GermanDate(today) +
             ") nicht; die Tarife bleiben unverändert, nur die Behandlungen des Zeitraums werden neu bewertet.");
  }
}

void FileReport::header(int64_t line) {
  if (!details_) return;
  headerLine_ = line;
  groupsWarned_.clear();
}

void FileReport::ignoredLine(int64_t line, const std::string& text) {
  // Lines before the DATUM line are read a second time after the rewind;
  // that they are ignored then (a title, a remark) is expected.
  if (!details_ || line <= datumLine_) return;
  warn(line, WarningKind::ignoredLine,
       "Die Zeile " + Quoted(text) +
           " wird nicht beachtet: sie ist weder Kopfzeile (GESAMT, MISCH) noch Leistungszeile.");
}

void FileReport::serviceLine(int64_t line, int16_t leistungNr, bool haveHeader) {
  if (!details_) return;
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

void FileReport::group(int64_t line, const std::string& group, bool matched) {
  if (!details_ || groupsWarned_.count(group)) return;
  const std::string blanks = AbbreviationWithBlanks(group);
  if (matched && blanks.empty()) return;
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

void FileReport::kasse(const db::ResultSet& kassen) {
  if (!details_) return;
  const db::Value nr = kassen.field("kassenr");
  if (!nr.isInteger() || nr.integer() < INT16_MIN || nr.integer() > INT16_MAX) return;
  const auto kasseNr = static_cast<int16_t>(nr.integer());
  if (kuerzel_.count(kasseNr)) return;
  const db::Value kuerzel = kassen.field("kuerzel");
  kuerzel_[kasseNr] = kuerzel.isText() ? kuerzel.text() : "";
}

void FileReport::amounts(int64_t line, const std::string& fields) {
  if (!details_) return;
  size_t start = 0;
  for (;;) {
    const size_t tab = fields.find('\t', start);
    const std::string field(TrimBlanks(std::string_view(fields).substr(start, tab - start)));
    const ParsedAmount parsed = ParseAmount(field);
    if (parsed.currency == "ATS") {
      warn(line, WarningKind::schillingAmount,
           "Der Betrag " + Quoted(field) +
               " hat kein €-Zeichen und wird als Schilling gelesen: " + GermanAmount(EuroAmount(field)) + " €.");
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

void FileReport::fileRead(bool dateSeen, bool haveHeader) {
  if (!details_) return;
  if (!dateSeen) {
    warn(0, WarningKind::noDatum, "Die Datei hat keine DATUM-Zeile und ändert daher nichts.");
  } else if (headerLine_ == 0 && !(haveHeader && previousHeaderUsed_)) {
    warn(0, WarningKind::noHeader, "Die Datei hat keine Kopfzeile (GESAMT oder MISCH) und ändert daher nichts.");
  }
}

void FileReport::surchargesConverted(int64_t rows) {
  if (details_) surcharges_ += rows;
}

void FileReport::updatingRow(const db::ResultSet& row) {
  if (!details_) return;
  TarifeChange old;
  old.oldKassepreis = MoneyOf(row.field("kassepreis"));
  old.oldPrivatpreis = MoneyOf(row.field("privatpreis"));
  old.oldMischleistung = IntegerOf(row.field("mischleistung"));
  found_ = old;
}

void FileReport::savingRow(const TariffUpdate& update, const db::ResultSet& row) {
  if (!details_) return;
  TarifeChange change = found_.value_or(TarifeChange{});
  change.added = !found_;
  found_.reset();
  change.kasseNr = update.kasseNr;
  change.leistungNr = update.leistungNr;
  change.giltAb = update.validFrom;
  change.kassepreis = MoneyOf(row.field("kassepreis")).value_or(Money{});
  change.privatpreis = MoneyOf(row.field("privatpreis")).value_or(Money{});
  change.mischleistung = IntegerOf(row.field("mischleistung")).value_or(0);

  // A row this file has added or updated before is the same row again (the
  // period, and so GiltAb, is the file's): it keeps its first old values.
  const std::pair<int16_t, int16_t> key{update.kasseNr, update.leistungNr};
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

void FileReport::repriced(const TariffUpdate& update, Date from, int64_t treatments) {
  if (!details_) return;
  // The same Kasse and service again in this file selects the same
  // treatments: the last statement's count is what they now hold.
  const std::pair<int16_t, int16_t> key{update.kasseNr, update.leistungNr};
  const auto known = repricingIndex_.find(key);
  Repricing& entry = known != repricingIndex_.end() ? repricings_[known->second] : repricings_.emplace_back();
  if (known == repricingIndex_.end()) repricingIndex_[key] = repricings_.size() - 1;
  entry = Repricing{update.kasseNr, update.leistungNr, from, update.validEnd, treatments, 0};
}

void FileReport::repricingFailed(const TariffUpdate& update, Date from, const Error& error) {
  if (!details_) return;
  repriced(update, from, 0);
  repricings_[repricingIndex_[{update.kasseNr, update.leistungNr}]].failedWith = error.number();
}

void FileReport::housekeeping(const std::string& statement, const std::string& description, int64_t rows) {
  if (details_) housekeeping_.push_back(Housekeeping{statement, description, rows});
}

void FileReport::leftOut(const std::string& cause) {
  outcome_ = Outcome::leftOut;
  leftOutCause_ = cause;
}

void FileReport::failed(const Error& error, int64_t line) {
  outcome_ = Outcome::failed;
  errorNumber_ = error.number();
  errorText_ = error.description();
  errorLine_ = line;
}

std::string FileReport::kuerzel(int16_t kasseNr) const {
  const auto known = kuerzel_.find(kasseNr);
  return known == kuerzel_.end() ? std::string() : known->second;
}

int64_t FileReport::tarifeAdded() const {
  int64_t added = 0;
  for (const TarifeChange& change : tarife_) added += change.added ? 1 : 0;
  return added;
}

int64_t FileReport::treatmentsRepriced() const {
  int64_t treatments = 0;
  for (const Repricing& repricing : repricings_) treatments += repricing.treatments;
  return treatments;
}

ChangeReport::ChangeReport(bool trialRun, bool details, UserInterface* ui)
    : trialRun_(trialRun), details_(details), ui_(ui) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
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
  for (const FileReport& file : files_) count += static_cast<int64_t>(file.warnings().size());
  return count;
}

std::string GermanAmount(Money value) {
  const bool negative = value.units < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.units) : static_cast<uint64_t>(value.units);
  const uint64_t scale = static_cast<uint64_t>(Money::kScale);
  std::string fraction = std::to_string(magnitude % scale);
  fraction.insert(0, 4 - fraction.size(), '0');
  if (fraction.compare(2, 2, "00") == 0) fraction.resize(2);
  return (negative ? "-" : "") + std::to_string(magnitude / scale) + "," + fraction;
}

std::string GermanDate(Date date) {
  return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
}

size_t Utf8Length(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || i + length > text.size() || !IsValidUtf8(text.substr(i, length))) return 0;
  if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 0;  // U+0080..U+009F
  return length;
}

std::string Visible(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8Length(text, i);
    if (c == '\t') {
      out += "\xE2\x86\x92";  // →, which every font has
    } else if (c < 0x20) {    // the Control Pictures block: U+2400 + c
      out += "\xE2\x90";
      out += static_cast<char>(0x80 + c);
    } else if (c == 0x7F) {
      out += "\xE2\x90\xA1";
    } else if (length == 0) {
      out += "\xEF\xBF\xBD";
      // A C1 control is one character of two bytes.
      const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80;
      i += c1 ? 2 : 1;
      continue;
    } else {
      out.append(text, i, length);
    }
    i += length > 0 ? length : 1;
  }
  return out;
}

}  // namespace tu
