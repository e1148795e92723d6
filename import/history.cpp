#include "import/history.h"

#include <charconv>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "base/dates.h"
#include "import/amounts.h"
#include "os/env.h"

namespace tu {

namespace {

// A number with at least three digits, as the log writes service and Kasse.
std::string ThreeDigits(int number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return number < 0 ? "-" + digits : digits;
}

std::string LogLine(const TariffUpdate& update) {
  std::string line = ThreeDigits(update.leistungNr) + " " + ThreeDigits(update.kasseNr);
  if (update.gesamtMode) return line + " " + SqlAmount(update.fullPrice);
  return line + " " + SqlAmount(update.kassePart()) + " " + SqlAmount(update.privatePart);
}

// ATS_PER_EUR as the statement writes it: the shortest decimal text that
// reads back as the rate ("13.7603"), whatever the locale.
std::string RateText() {
  char text[32];
  const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), ATS_PER_EUR);
  return std::string(text, written.ptr);
}

}  // namespace

// For Kasse 0 the statement converts the service's rows of every Kasse, those
// above 0 and Kasse 0's own: the history edits and copies Kasse 0's rows as
// euro, so no schilling surcharge of Kasse 0 may stay unconverted.
std::string SchillingConversionStatement(const TariffUpdate& update) {
  const std::string kasseCondition =
      update.kasseNr >= 1 ? KasseCondition(update.kasseNr) : std::string(" WHERE KasseNr>=0");
  return std::string("UPDATE Tarife") +
         "   SET AufschlagPreis = AufschlagPreis / " + RateText() + ", " +
         "       Währung='EUR'" +
         kasseCondition +
         "   AND LeistungNr=" + std::to_string(update.leistungNr) +
         "   AND (Währung='ATS' OR ISNULL(Währung) OR Währung='')";
}

std::string SchillingConversionStatement(const std::vector<TariffUpdate>& updates) {
  std::string kassen;
  for (const TariffUpdate& update : updates) kassen += (kassen.empty() ? "" : ",") + std::to_string(update.kasseNr);
  return std::string("UPDATE Tarife") +
         "   SET AufschlagPreis = AufschlagPreis / " + RateText() + ", " +
         "       Währung='EUR'" +
         " WHERE KasseNr IN (" + kassen + ")" +
         "   AND LeistungNr=" + std::to_string(updates.front().leistungNr) +
         "   AND (Währung='ATS' OR ISNULL(Währung) OR Währung='')";
}

// The Kasse's own history rows of the service, oldest first. For a real
// Kasse the query also says "KasseNr>0", which changes nothing there; for
// Kasse 0 that condition would exclude the very rows the import adds for it,
// so it is left out.
std::string HistoryQuery(const TariffUpdate& update) {
  std::string sql = std::string("SELECT *") +
                    "  FROM Tarife" +
                    " WHERE KasseNr=" + std::to_string(update.kasseNr);
  if (update.kasseNr > 0) sql += "   AND KasseNr>0";
  return sql + "   AND LeistungNr=" + std::to_string(update.leistungNr) + " ORDER BY GiltAb";
}

namespace {

// Today lies inside the file's period: the history is updated.
bool InPeriod(const TariffUpdate& update) { return PeriodIncludes(update.validFrom, update.validEnd, Today()); }

// Adds or updates the row dated validFrom. A new row takes the surcharge of
// the latest row dated before it; an empty surcharge there counts as 0.
// `rows` are those of HistoryQuery.
void StoreHistoryRow(const TariffUpdate& update, std::unique_ptr<db::ResultSet> rows, FileReport& report) {
  bool found = false;
  bool hasEarlier = false;
  Money earlierSurcharge;
  for (; !rows->atEnd(); rows->moveNext()) {
    db::Value giltab = rows->field("giltab");
    if (!giltab.isDate()) continue;  // an empty date is passed over
    if (giltab.date() < update.validFrom) {
      hasEarlier = true;
      db::Value surcharge = rows->field("aufschlagpreis");
      earlierSurcharge = surcharge.isNull() ? Money{} : surcharge.money();
    } else if (giltab.date() == update.validFrom) {
      found = true;
      break;
    }
  }

  const bool misch = !update.gesamtMode;
  if (found) {
    report.updatingRow(*rows);
    rows->edit();
  } else {
    rows->addNew();
    rows->setField("kassenr", db::Value::Integer(update.kasseNr));
    rows->setField("leistungnr", db::Value::Integer(update.leistungNr));
    rows->setField("giltab", db::Value::Of(update.validFrom));
    rows->setField("aufschlagpreis", hasEarlier ? db::Value::Of(earlierSurcharge) : db::Value::Integer(0));
  }
  rows->setField("kassepreis", db::Value::Of(update.kassePart()));
  rows->setField("privatpreis", misch ? db::Value::Of(update.privatePart) : db::Value::Integer(0));
  rows->setField("mischleistung", db::Value::Integer(misch ? 1 : 0));
  rows->setField("währung", db::Value::Text("EUR"));
  report.savingRow(update, *rows);
  rows->update();
  report.rowSaved();
  rows->close();
}

}  // namespace

void ApplyKasse(db::Database& db, UserInterface& ui, const TariffUpdate& update) {
  FileReport none = FileReport::Unreported();
  ApplyKasse(db, ui, update, none);
  db.flush();  // the results arrive while `none` lives
}

void ApplyKasse(db::Database& db, UserInterface& ui, const TariffUpdate& update, FileReport& report) {
  ui.setStatus("Leistung: " + std::to_string(update.leistungNr) + " Tarif " + std::to_string(update.kasseNr));
  db.executeLater(SchillingConversionStatement(update), db::kFailOnError,
                  [&report](int64_t rows) { report.surchargesConverted(rows); });

  if (!InPeriod(update)) return;
  StoreHistoryRow(update, db.openResultSet(HistoryQuery(update)), report);
  ui.logstr(LogLine(update));
}

bool CanApplyTogether(const std::vector<std::vector<TariffUpdate>>& groups) {
  std::set<int16_t> kassen;
  size_t count = 0;
  for (const std::vector<TariffUpdate>& updates : groups) {
    for (const TariffUpdate& update : updates) {
      if (update.kasseNr < 1) return false;
      kassen.insert(update.kasseNr);
      ++count;
    }
  }
  return kassen.size() == count;
}

std::vector<std::vector<std::unique_ptr<db::ResultSet>>> ConvertAndReadHistories(
    db::Database& db, const std::vector<std::vector<TariffUpdate>>& groups, FileReport& report) {
  // Each conversion writes only the rows of its own Kasse and service, none
  // of them a row that a history stores (those hold euro), and each Kasse's
  // history rows are its own: with the Kassen distinct, the conversions
  // first and the histories read together leave the rows that one Kasse
  // after the other leaves. The conversions are one statement: it writes
  // the rows that theirs write, and the report counts them together.
  std::vector<TariffUpdate> all;
  for (const std::vector<TariffUpdate>& updates : groups) all.insert(all.end(), updates.begin(), updates.end());
  std::vector<std::vector<std::unique_ptr<db::ResultSet>>> histories(groups.size());
  if (all.empty()) return histories;
  db.executeLater(SchillingConversionStatement(all), db::kFailOnError,
                  [&report](int64_t rows) { report.surchargesConverted(rows); });
  if (!InPeriod(all.front())) return histories;
  std::vector<std::string> queries;
  for (const TariffUpdate& update : all) queries.push_back(HistoryQuery(update));
  std::vector<std::unique_ptr<db::ResultSet>> read = db.openResultSets(queries);
  auto next = read.begin();
  for (size_t g = 0; g < groups.size(); ++g) {
    for (size_t i = 0; i < groups[g].size(); ++i) histories[g].push_back(std::move(*next++));
  }
  return histories;
}

void StoreHistories(db::Database& db, UserInterface& ui, const std::vector<TariffUpdate>& updates,
                    std::vector<std::unique_ptr<db::ResultSet>> histories, FileReport& report,
                    const std::function<void(const TariffUpdate&)>& then) {
  for (size_t i = 0; i < updates.size(); ++i) {
    const TariffUpdate& update = updates[i];
    ui.setStatus("Leistung: " + std::to_string(update.leistungNr) + " Tarif " + std::to_string(update.kasseNr));
    if (i < histories.size()) {
      StoreHistoryRow(update, std::move(histories[i]), report);
      // After what the Kasse before reports (a failed repricing's box).
      db.inTurn([&ui, line = LogLine(update)] { ui.logstr(line); });
    }
    then(update);
  }
}

void ApplyKassen(db::Database& db, UserInterface& ui, const std::vector<TariffUpdate>& updates, FileReport& report,
                 const std::function<void(const TariffUpdate&)>& then) {
  if (updates.size() < 2 || !InPeriod(updates.front()) || !CanApplyTogether({updates})) {
    for (const TariffUpdate& update : updates) {
      ApplyKasse(db, ui, update, report);
      then(update);
    }
    return;
  }
  StoreHistories(db, ui, updates, std::move(ConvertAndReadHistories(db, {updates}, report).front()), report, then);
}

}  // namespace tu
