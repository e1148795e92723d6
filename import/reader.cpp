#include "import/reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/money.h"
#include "base/text.h"
#include "import/amounts.h"
#include "import/history.h"
#include "import/repricing.h"
#include "import/tariff_update.h"

namespace tu {

namespace {

// Removes the blanks around the line, then whatever BS, TAB, LF and CR end
// it. Blanks standing before such characters stay.
std::string Normalise(std::string_view line) {
  std::string_view s = TrimBlanks(line);
  while (!s.empty() && (s.back() == '\b' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

// The number a tag starts with: blanks, TABs and line feeds are ignored
// wherever they stand, and the longest prefix that reads as a decimal number
// with "." as decimal point counts (an exponent included). 0 when the tag
// does not start with a number.
double LeadingNumber(std::string_view tag) {
  std::string s;
  for (char c : tag) {
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  }
  auto isDigit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };

  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t mantissa = i;
  while (isDigit(i)) ++i;
  const std::string_view wholeDigits(s.data() + mantissa, i - mantissa);
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (isDigit(i)) ++i;
  }
  if (i - mantissa == 0 || (i - mantissa == 1 && s[mantissa] == '.')) return 0;
  size_t end = i;
  bool negativeExponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negativeExponent = s[j++] == '-';
    if (isDigit(j)) {
      while (isDigit(j)) ++j;
      end = j;
    } else {
      negativeExponent = false;
    }
  }

  // from_chars takes no "+" and does not look at the locale.
  const size_t begin = s[0] == '+' ? 1 : 0;
  double value = 0;
  const std::from_chars_result converted = std::from_chars(s.data() + begin, s.data() + end, value);
  if (converted.ec == std::errc::result_out_of_range) {
    // Too small for a double counts as 0; too large is beyond every service
    // number and stays so.
    const bool tiny = negativeExponent || wholeDigits.find_first_not_of('0') == std::string_view::npos;
    if (tiny) return 0;
    return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  return value;
}

// Where a conversion error of the current line arose: the file and the line
// number, then what went wrong there.
std::string LineContext(const TextFile& file, const std::string& what) {
  return file.name() + ", Zeile " + std::to_string(file.lineNumber()) + ": " + what;
}

// A conversion error of the current line: its number and standard
// description, with the file, the line number and the offending text.
[[noreturn]] void ThrowConversionError(const Error& error, const TextFile& file, std::string_view text) {
  throw Error(error.number()).withContext(LineContext(file, "\"" + std::string(text) + "\""));
}

int16_t ServiceNumber(double number, const TextFile& file, std::string_view tag) {
  const double rounded = RoundHalfEven(number);
  if (!(rounded >= INT16_MIN && rounded <= INT16_MAX)) ThrowConversionError(Error(kOverflow), file, tag);
  return static_cast<int16_t>(rounded);
}

// The amount fields of a service line, taken one at a time in header order.
// Columns are counted as the line shows them: the service number stands in
// column 1, the first amount in column 2.
class AmountFields {
 public:
  // `text` is the line after its first TAB; `present` is false for a line
  // without a TAB, which has no amount fields at all.
  AmountFields(std::string text, bool present) : rest_(std::move(text)), more_(present) {}

  // The next field: the text before the next TAB, or all that is left. A
  // field missing because the line ends first is a conversion error that
  // names its column.
  std::string take(const TextFile& file) {
    ++column_;
    if (!more_) {
      throw Error(kTypeMismatch)
          .withContext(LineContext(file, "Betrag für Spalte " + std::to_string(column_) + " fehlt"));
    }
    const size_t tab = rest_.find('\t');
    std::string field = rest_.substr(0, tab);
    if (tab == std::string::npos) {
      rest_.clear();
      more_ = false;
    } else {
      rest_.erase(0, tab + 1);
    }
    return field;
  }

 private:
  std::string rest_;
  bool more_;
  int column_ = 1;
};

Money AmountOf(const std::string& field, const TextFile& file) {
  try {
    return EuroAmount(field);
  } catch (const Error& error) {
    ThrowConversionError(error, file, field);
  }
}

Date DateOf(const std::string& text, const TextFile& file) {
  try {
    return ParseDateText(text);
  } catch (const Error& error) {
    ThrowConversionError(error, file, text);
  }
}

// The current Kasse's number. One beyond 16 bits is an overflow that names
// the line read and the Kasse by its abbreviation, for the practice to find
// the row.
int16_t KasseNrOf(const db::ResultSet& rows, const TextFile& file) {
  const int64_t nr = rows.field("kassenr").integer();
  if (nr < INT16_MIN || nr > INT16_MAX) {
    const db::Value kuerzel = rows.field("Kuerzel");
    const std::string name = kuerzel.isText() ? kuerzel.text() : std::string();
    throw Error(kOverflow).withContext(
        LineContext(file, "KasseNr " + std::to_string(nr) + " der Kasse \"" + name + "\""));
  }
  return static_cast<int16_t>(nr);
}

// The number of the Kasse at the cursor of the Kassen lookup, or of the
// next one after it; -1 when none is left. A negative number stands for "no
// Kasse" in the import: such a Kasse is passed over with a warning, never
// taken for all Kassen.
int16_t NextKasse(db::ResultSet& kassen, const TextFile& file, FileReport& report, const std::string& group) {
  for (; !kassen.atEnd(); kassen.moveNext()) {
    report.kasse(kassen);
    const int16_t kasseNr = KasseNrOf(kassen, file);
    if (kasseNr >= 0) return kasseNr;
    report.negativeKasse(file.lineNumber(), group, kassen);
  }
  return -1;
}

// The Kassen of a column group: those whose abbreviation, in upper case,
// equals one of the group's comma-separated pieces in upper case. The pieces
// are bound values; they never enter the statement text.
std::unique_ptr<db::ResultSet> LookUpKassen(db::Database& db, const std::string& group) {
  std::vector<db::Value> abbreviations;
  std::string sql = "SELECT * FROM Kassen WHERE UCASE(Kuerzel) IN (";
  size_t start = 0;
  for (;;) {
    const size_t comma = group.find(',', start);
    abbreviations.push_back(db::Value::Text(UpperCase(std::string_view(group).substr(start, comma - start))));
    sql += abbreviations.size() == 1 ? "?" : ",?";
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  sql += ")";
  return db.openResultSet(sql, abbreviations);
}

// The Kassen of a column group as the lookup read them, in its order: the
// number and the abbreviation of each, all that the walk over them reads.
struct KassenRow {
  db::Value kassenr, kuerzel;
};

std::vector<KassenRow> ReadKassen(db::Database& db, const std::string& group) {
  std::unique_ptr<db::ResultSet> kassen = LookUpKassen(db, group);
  std::vector<KassenRow> rows;
  for (; !kassen->atEnd(); kassen->moveNext())
    rows.push_back(KassenRow{kassen->field("kassenr"), kassen->field("Kuerzel")});
  kassen->close();
  return rows;
}

// A misuse of the rows of ReadKassen, as a database would name it.
Error Misuse(const std::string& what) { return Error(kDatabaseMisuse, DescriptionOf(kDatabaseMisuse) + ": " + what); }

// The rows of ReadKassen as a result set that the walk reads like the
// lookup's own; nothing in it is edited.
class KassenSnapshot : public db::ResultSet {
 public:
  explicit KassenSnapshot(const std::vector<KassenRow>& rows) : rows_(rows) {}

  bool atEnd() const override { return position_ >= rows_.size(); }
  void moveNext() override {
    if (atEnd()) throw Misuse("Kein aktueller Datensatz");
    ++position_;
  }
  db::Value field(std::string_view column) const override {
    if (atEnd()) throw Misuse("Kein aktueller Datensatz");
    const std::string name = UpperCase(column);
    if (name == "KASSENR") return rows_[position_].kassenr;
    if (name == "KUERZEL") return rows_[position_].kuerzel;
    throw Misuse("Feld nicht gelesen: " + std::string(column));
  }
  void edit() override { readOnly(); }
  void addNew() override { readOnly(); }
  void setField(std::string_view, const db::Value&) override { readOnly(); }
  void update() override { readOnly(); }
  void close() override { position_ = rows_.size(); }

  size_t position() const { return position_; }

 private:
  [[noreturn]] static void readOnly() {
    throw Misuse("Die gelesenen Kassen werden nicht bearbeitet");
  }

  const std::vector<KassenRow>& rows_;
  size_t position_ = 0;
};

// Marks the Kasse at `position` of the group's lookup as Selected.
void MarkSelected(db::Database& db, const std::string& group, size_t position) {
  std::unique_ptr<db::ResultSet> kassen = LookUpKassen(db, group);
  for (size_t i = 0; i < position; ++i) kassen->moveNext();
  kassen->edit();
  kassen->setField("Selected", db::Value::Boolean(true));
  kassen->update();
  kassen->close();
}

// The Kassen of the column groups of the current header, read once for a
// file and header: nothing the import does between two service lines
// changes them, and the Selected mark that the first line of a group sets
// is the one every later line would set again.
struct KassenOfHeader {
  struct Group {
    std::vector<KassenRow> rows;
    bool marked = false;
  };
  std::map<std::string, Group> groups;
};

// The column groups of the current header, in their order: in MISCH mode
// each group is followed by an empty column.
std::vector<std::string> GroupsOfHeader(const ReaderState& state) {
  std::vector<std::string> names;
  std::string groups = state.kassenHeader;
  while (!groups.empty()) {
    const size_t tab = groups.find('\t');
    names.push_back(groups.substr(0, tab));
    if (tab == std::string::npos) break;
    const size_t next = tab + (state.gesamtMode ? 1 : 2);
    groups = next < groups.size() ? groups.substr(next) : std::string();
  }
  return names;
}

// Walks the column groups of the current header over the amount fields of
// a service line. For each group `lookUp(group)` comes first and returns
// what `apply` needs (true in a boolean sense when a Kasse matched); then
// the group's columns are taken, whether or not a Kasse matched, so that
// later columns stay with later groups, and `apply(found, group, fields,
// fullPrice)` follows.
template <typename LookUp, typename Apply>
void WalkGroups(const TextFile& file, ReaderState& state, FileReport& report, AmountFields fields, LookUp lookUp,
                Apply apply) {
  for (const std::string& group : GroupsOfHeader(state)) {
    auto found = lookUp(group);
    std::string groupFields = fields.take(file);
    const Money fullPrice = AmountOf(groupFields, file);
    if (!state.gesamtMode) {
      const std::string privateField = fields.take(file);
      state.privatePart = AmountOf(privateField, file);
      groupFields += "\t" + privateField;
    }
    report.amounts(file.lineNumber(), groupFields);
    apply(found, group, groupFields, fullPrice);
  }
}

// The updates of each column group of a service line, when the groups can
// go to the database together (CanApplyTogether): every group's Kassen
// already read for this header, every amount of the line valid, and every
// Kasse numbered within 16 bits. Otherwise none, and the line is read group
// by group, its errors and warnings each at its place.
std::optional<std::vector<std::vector<TariffUpdate>>> TogetherOrNone(const TextFile& file, const ReaderState& state,
                                                                    const KassenOfHeader& header, int16_t leistungNr,
                                                                    AmountFields fields) {
  std::vector<std::vector<TariffUpdate>> groups;
  Money privatePart = state.privatePart;
  try {
    for (const std::string& group : GroupsOfHeader(state)) {
      const auto known = header.groups.find(group);
      if (known == header.groups.end()) return std::nullopt;
      const Money fullPrice = EuroAmount(fields.take(file));
      if (!state.gesamtMode) privatePart = EuroAmount(fields.take(file));
      const TariffUpdate price{0, leistungNr, fullPrice, privatePart, state.gesamtMode, state.validFrom,
                               state.validEnd};
      // What the statements and the log write of the amounts must fit.
      CheckRepricingAmounts(price);
      SqlAmount(price.privatePart);
      std::vector<TariffUpdate>& updates = groups.emplace_back();
      for (const KassenRow& row : known->second.rows) {
        const int64_t kasseNr = row.kassenr.integer();
        if (kasseNr < INT16_MIN || kasseNr > INT16_MAX) return std::nullopt;
        if (kasseNr < 0) continue;  // passed over, as NextKasse passes it over
        TariffUpdate& update = updates.emplace_back(price);
        update.kasseNr = static_cast<int16_t>(kasseNr);
      }
    }
  } catch (const Error&) {
    return std::nullopt;
  }
  if (!CanApplyTogether(groups)) return std::nullopt;
  return groups;
}

// The writes of one service line: for each column group its Kassen are
// collected first (the negative ones passed over by NextKasse), then applied
// together, one history read for the group. When the line's groups can go
// together, their conversions and history reads go to the database first,
// in one round trip on a server, and each group stores its rows from them.
void ReadGroups(db::Database& db, UserInterface& ui, const TextFile& file, ReaderState& state, FileReport& report,
                KassenOfHeader& header, Repricings& repricings, int16_t leistungNr, AmountFields fields) {
  report.serviceLine(file.lineNumber(), leistungNr, !state.kassenHeader.empty());
  std::vector<std::vector<std::unique_ptr<db::ResultSet>>> histories;
  const std::optional<std::vector<std::vector<TariffUpdate>>> together =
      TogetherOrNone(file, state, header, leistungNr, fields);
  if (together) histories = ConvertAndReadHistories(db, *together, report);
  size_t groupIndex = 0;
  struct Found {
    std::unique_ptr<KassenSnapshot> kassen;
    int16_t kasseNr = -1;
  };
  auto lookUp = [&](const std::string& group) {
    auto known = header.groups.find(group);
    if (known == header.groups.end())
      known = header.groups.emplace(group, KassenOfHeader::Group{ReadKassen(db, group)}).first;
    KassenOfHeader::Group& kassen = known->second;
    Found found{std::make_unique<KassenSnapshot>(kassen.rows)};
    found.kasseNr = NextKasse(*found.kassen, file, report, group);
    report.group(file.lineNumber(), group, found.kasseNr >= 0);
    if (found.kasseNr >= 0) {
      if (!kassen.marked) MarkSelected(db, group, found.kassen->position());
      kassen.marked = true;
      found.kassen->moveNext();
    }
    return found;
  };
  auto apply = [&](Found& found, const std::string& group, const std::string& groupFields, Money fullPrice) {
    KassenSnapshot& kassen = *found.kassen;
    const size_t g = groupIndex++;
    if (found.kasseNr >= 0) {
      // The group's Kassen in their order, up to one whose number is beyond
      // 16 bits: its error follows the updates of the Kassen before it.
      std::vector<TariffUpdate> updates;
      std::optional<Error> beyond;
      for (int16_t kasseNr = found.kasseNr;;) {
        updates.push_back(TariffUpdate{kasseNr, leistungNr, fullPrice, state.privatePart, state.gesamtMode,
                                       state.validFrom, state.validEnd});
        try {
          kasseNr = NextKasse(kassen, file, report, group);
        } catch (const Error& error) {
          beyond = error;
          break;
        }
        if (kasseNr < 0) break;
        kassen.moveNext();
      }
      const auto reprice = [&](const TariffUpdate& update) { repricings.reprice(update, group); };
      try {
        if (together) {
          if (updates.size() != (*together)[g].size()) throw Misuse("Die Kassen der Spalte " + group);
          StoreHistories(db, ui, updates, std::move(histories[g]), report, reprice);
        } else {
          ApplyKassen(db, ui, updates, report, reprice);
        }
      } catch (const Error& error) {
        // An amount too large for the statements and the log: a conversion
        // error of this line like any other.
        if (error.number() != kOverflow) throw;
        ThrowConversionError(error, file, groupFields);
      }
      if (beyond) throw *beyond;
    }
    kassen.close();
  };
  WalkGroups(file, state, report, std::move(fields), lookUp, apply);
}

// The line's writes deliver their results before the next line is logged,
// also when an error ends the line: a failed repricing shows its box where
// it belongs.
void ReadServiceLine(db::Database& db, UserInterface& ui, const TextFile& file, ReaderState& state,
                     FileReport& report, KassenOfHeader& header, Repricings& repricings, int16_t leistungNr,
                     AmountFields fields) {
  try {
    ReadGroups(db, ui, file, state, report, header, repricings, leistungNr, std::move(fields));
  } catch (const Error&) {
    db.flush();
    throw;
  }
  db.flush();
}

// Reads `file` to its end, line by line as the import does: `onLine(line,
// tag)` for every line read (the tag empty for an empty line), the period,
// the header and the ignored lines to `report`, `onHeader()` for every
// header taken and `onService(leistungNr, fields)` for every service line.
template <typename OnLine, typename OnHeader, typename OnService>
void WalkLines(TextFile& file, ReaderState& state, FileReport& report, OnLine onLine, OnHeader onHeader,
               OnService onService) {
  state.startFile();
  while (!file.atEnd()) {
    const std::string line = Normalise(file.readLine());
    if (line.empty()) {
      onLine(line, line);
      continue;
    }

    // The tag is the text before the first TAB, unless the line starts with
    // one; the rest is the text after that TAB, or the whole line.
    const size_t tab = line.find('\t');
    const std::string tag = tab != std::string::npos && tab > 0 ? line.substr(0, tab) : line;
    const std::string rest = tab != std::string::npos ? line.substr(tab + 1) : line;
    onLine(line, tag);

    const std::string kind = UpperCase(tag);
    if (kind == "DATUM") {
      if (state.dateSeen) {
        report.ignoredLine(file.lineNumber(), line);
        continue;
      }
      state.dateSeen = true;
      const size_t split = rest.find('\t');
      if (split == std::string::npos) ThrowConversionError(Error(kTypeMismatch), file, rest);
      state.validFrom = DateOf(rest.substr(0, split), file);
      state.validEnd = DateOf(rest.substr(split + 1), file).addDays(1);
      report.period(file.lineNumber(), state.validFrom, state.validEnd);
      // The lines up to here are read once more, now with the period known.
      file.rewind();
    } else if (kind == "GESAMT" || kind == "MISCH") {
      if (!state.dateSeen) continue;
      state.gesamtMode = kind == "GESAMT";
      state.kassenHeader = UpperCase(rest);
      report.header(file.lineNumber());
      onHeader();
    } else if (state.dateSeen) {
      const double number = LeadingNumber(tag);
      // A service line without a TAB has no amounts: its tag is no price.
      if (number > 0) {
        onService(ServiceNumber(number, file, tag), AmountFields(rest, tab != std::string::npos));
      } else {
        report.ignoredLine(file.lineNumber(), line);
      }
    }
  }
}

}  // namespace

void ReaderState::startFile() {
  dateSeen = false;
  validFrom = Date{1990, 1, 1};
  validEnd = Date{1989, 12, 31};
}

void ReadTariffFile(db::Database& db, TextFile& file, ReaderState& state, UserInterface& ui) {
  FileReport none = FileReport::Unreported(file.name());
  ReadTariffFile(db, file, state, ui, none);
}

void ReadTariffFile(db::Database& db, TextFile& file, ReaderState& state, UserInterface& ui, FileReport& report) {
  auto onLine = [&](const std::string& line, const std::string& tag) {
    ui.logstr(line);
    ui.pumpEvents();
    ui.showProgress(file.position(), file.size(), file.lineNumber());
    if (!tag.empty()) ui.setStatus("Leistung: " + tag);
  };
  KassenOfHeader header;
  Repricings repricings(db, ui, report);
  auto onHeader = [&] { header = KassenOfHeader{}; };
  auto onService = [&](int16_t leistungNr, AmountFields fields) {
    ReadServiceLine(db, ui, file, state, report, header, repricings, leistungNr, std::move(fields));
  };
  try {
    WalkLines(file, state, report, onLine, onHeader, onService);
  } catch (const Error&) {
    try {
      repricings.finish(true);
      db.flush();
    } catch (const Error&) {
      // The file's own error is the one to raise.
    }
    throw;
  }
  repricings.finish();
  db.flush();
}

std::optional<KnownKassen> KassenOf(db::Database& db) {
  try {
    KnownKassen known;
    std::unique_ptr<db::ResultSet> kassen = db.openResultSet("SELECT * FROM Kassen");
    for (; !kassen->atEnd(); kassen->moveNext()) {
      const db::Value value = kassen->field("Kuerzel");
      const db::Value nr = kassen->field("KasseNr");
      if (!value.isText()) continue;
      // A negative KasseNr stands for no Kasse: the import passes it over.
      if (nr.isInteger() && nr.integer() < 0) {
        known.negative.push_back({UpperCase(value.text()), nr.integer(), value.text()});
      } else {
        known.kuerzel.insert(UpperCase(value.text()));
      }
    }
    kassen->close();
    return known;
  } catch (const Error&) {
    return std::nullopt;
  }
}

FilePreview PreviewTariffFile(TextFile& file, const ReaderState& state, const std::optional<KnownKassen>& kassen) {
  FileReport report("", file.name(), true, nullptr);
  ReaderState copy = state;
  std::set<int16_t> services;
  bool complete = false;
  try {
    auto onLine = [](const std::string&, const std::string&) {};
    auto onService = [&](int16_t leistungNr, AmountFields fields) {
      services.insert(leistungNr);
      report.serviceLine(file.lineNumber(), leistungNr, !copy.kassenHeader.empty());
      auto lookUp = [&](const std::string& group) {
        if (!kassen) return false;
        std::set<std::string> pieces;
        size_t start = 0;
        for (;;) {
          const size_t comma = group.find(',', start);
          pieces.insert(UpperCase(std::string_view(group).substr(start, comma - start)));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        bool matched = false;
        for (const std::string& piece : pieces) matched = matched || kassen->kuerzel.count(piece) > 0;
        for (const KnownKassen::Negative& negative : kassen->negative) {
          if (pieces.count(negative.upper))
            report.negativeKasse(file.lineNumber(), group, negative.kasseNr, negative.kuerzel);
        }
        report.group(file.lineNumber(), group, matched);
        return matched;
      };
      auto apply = [](auto&&...) {};
      WalkGroups(file, copy, report, std::move(fields), lookUp, apply);
    };
    WalkLines(file, copy, report, onLine, [] {}, onService);
    complete = true;
  } catch (const Error&) {
    // The import stops at the same line with this error.
  }
  if (complete) report.fileRead(copy.dateSeen, !copy.kassenHeader.empty());
  while (!file.atEnd()) file.readLine();
  FilePreview preview{report.warnings(), report.warningCount(), file.lineNumber(), copy.dateSeen, copy.validFrom,
                      copy.validEnd, std::move(services)};
  file.rewind();
  return preview;
}

}  // namespace tu
