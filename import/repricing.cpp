#include "import/repricing.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "db/storage.h"
#include "import/amounts.h"

namespace tu {

namespace {

std::string DateSerialOf(int year, int month, int day) {
  return "DateSerial(" + std::to_string(year) + "," + std::to_string(month) + "," + std::to_string(day) + ")";
}

// The period's end as the statements compare it: before the day after the
// period. A period open to 31.12.9999 ends on that day itself, since the day
// after lies beyond the dates a practice database holds.
std::string BeforeEnd(const Date& end) {
  if (end.year > 9999) return "Datum<=" + DateSerialOf(9999, 12, 31);
  return "Datum<" + DateSerialOf(end.year, end.month, end.day);
}

}  // namespace

// Which treatments a repricing takes besides its Kasse and service: the
// unbilled ones of kinds 0 and 2 inside the period. Service 84 is repriced
// from three months before the period start: the month may become 0 or
// negative, and DateSerial counts back into the year before. Services from
// 100 on match neither branch.
std::string TreatmentConditions(const TariffUpdate& update) {
  const Date& from = update.validFrom;
  const Date& end = update.validEnd;
  return std::string("LeistungsArt IN (0,2)") +
         "   AND AbzurechnenKasse" +
         "   AND NOT AbgerechnetKasse" +
         "   AND NOT FlagGelöscht" +
         "   AND ((" +
         "         LeistungNr<100" +
         "         AND LeistungNr<>84" +
         "         AND " + DateSerialOf(from.year, from.month, from.day) + "<=Datum" +
         "         AND " + BeforeEnd(end) +
         "       )" +
         "       OR" +
         "       (" +
         "         LeistungNr=84" +
         "         AND " + DateSerialOf(from.year, from.month - 3, from.day) + "<=Datum" +
         "         AND " + BeforeEnd(end) +
         "       ))";
}

std::string RepricingStatement(const TariffUpdate& update) {
  const Money kassePart = update.kassePart();
  return std::string("UPDATE Behandlungen") +
         "   SET GesamtPreis= PrivatAufschlag + IIf(DoppelterTarif," + SqlAmount(2 * update.fullPrice) + "," +
         SqlAmount(update.fullPrice) + ")," +
         "       KassenPreis= IIf(DoppelterTarif," + SqlAmount(2 * kassePart) + "," + SqlAmount(kassePart) + ")," +
         "       Währung='EUR'" +
         KasseCondition(update.kasseNr) +
         "   AND LeistungNr=" + std::to_string(update.leistungNr) +
         "   AND " + TreatmentConditions(update);
}

void CheckRepricingAmounts(const TariffUpdate& update) {
  // Twice an amount fits where the amount does.
  SqlAmount(2 * update.fullPrice);
  SqlAmount(2 * update.kassePart());
}

Date RepricedFrom(const TariffUpdate& update) {
  const Date& from = update.validFrom;
  return Date::Serial(from.year, update.leistungNr == 84 ? from.month - 3 : from.month, from.day);
}

void RepriceTreatments(db::Database& db, UserInterface& ui, const TariffUpdate& update, const std::string& group) {
  FileReport none = FileReport::Unreported();
  RepriceTreatments(db, ui, update, group, none);
  db.flush();  // the results arrive while `none` lives
}

namespace {

std::string StatusOf(const TariffUpdate& update, const std::string& group) {
  return "Leistung: " + std::to_string(update.leistungNr) + " Beh " + std::to_string(update.kasseNr) + " " + group +
         " " + SqlAmount(update.fullPrice) + " " + SqlAmount(update.privatePart);
}

// RepriceTreatments, telling `outcome` whether the statement succeeded
// when its result arrives.
void Reprice(db::Database& db, UserInterface& ui, const TariffUpdate& update, const std::string& group,
             FileReport& report, std::function<void(bool)> outcome = nullptr) {
  ui.setStatus(StatusOf(update, group));
  // The count, or the failure with its box, arrives with the database's
  // next round trip at the latest: before the next Kasse's prices.
  const Date from = RepricedFrom(update);
  db.executeLater(
      RepricingStatement(update), db::kFailOnError,
      [&report, update, from, outcome](int64_t repriced) {
        report.repriced(update, from, repriced);
        if (outcome) outcome(true);
      },
      [&ui, &report, update, from, outcome](const Error& error) {
        report.repricingFailed(update, from, error);
        ui.messageBox(std::to_string(error.number()), Icon::none, Buttons::ok);
        if (outcome) outcome(false);
      });
}

// The tables of the repricings carried out together: the prices of each
// Kasse and service, and the treatments each of them takes.
constexpr const char* kPrices = "TarifupdatePreise";
constexpr const char* kCounts = "TarifupdateAnzahl";

// A whole number as a driver may hand it over from a table it made: as an
// integer, or as a decimal or text without fraction.
int64_t WholeNumber(const db::Value& value) {
  if (value.isInteger()) return value.integer();
  if (value.isMoney() && value.money().units % Money::kScale == 0) return value.money().units / Money::kScale;
  if (value.isReal() && value.real() == std::trunc(value.real()) && std::fabs(value.real()) < 9e15)
    return static_cast<int64_t>(value.real());
  int64_t number = 0;
  if (value.isText() && db::ParseInteger(value.text().c_str(), number)) return number;
  throw Error(kTypeMismatch);
}

// The join of the treatments with the prices of their Kasse and service.
std::string JoinedWithPrices() {
  return std::string("Behandlungen INNER JOIN ") + kPrices + " ON (Behandlungen.KasseNr=" + kPrices +
         ".Kasse AND Behandlungen.LeistungNr=" + kPrices + ".Leistung)";
}

}  // namespace

void RepriceTreatments(db::Database& db, UserInterface& ui, const TariffUpdate& update, const std::string& group,
                       FileReport& report) {
  Reprice(db, ui, update, group, report);
}

Repricings::Repricings(db::Database& db, UserInterface& ui, FileReport& report) : db_(db), ui_(ui), report_(report) {}

void Repricings::reprice(const TariffUpdate& update, const std::string& group) {
  if (way_ == Way::together && update.kasseNr >= 1) {
    CheckRepricingAmounts(update);
    ui_.setStatus(StatusOf(update, group));
    gathered_.push_back({update, group});
    return;
  }
  // Kasse 0's statement takes the treatments of every Kasse: those gathered
  // before it go first.
  finish();
  if (way_ != Way::first) return Reprice(db_, ui_, update, group, report_);
  // The first one's outcome decides, as soon as it is known.
  way_ = Way::oneByOne;
  Reprice(db_, ui_, update, group, report_, [this](bool ok) { way_ = ok ? Way::together : Way::oneByOne; });
  db_.flush();
}

void Repricings::finish(bool afterError) {
  if (gathered_.empty()) return;
  std::vector<std::pair<TariffUpdate, std::string>> gathered = std::move(gathered_);
  gathered_.clear();
  if (together(gathered) || afterError) return;
  way_ = Way::oneByOne;
  for (const auto& [update, group] : gathered) Reprice(db_, ui_, update, group, report_);
}

bool Repricings::together(const std::vector<std::pair<TariffUpdate, std::string>>& gathered) {
  // The last price the file gives each Kasse and service, in the order of
  // their first repricing.
  std::map<std::pair<int16_t, int16_t>, size_t> at;
  std::vector<TariffUpdate> prices;
  for (const auto& [update, group] : gathered) {
    const auto [known, added] = at.emplace(std::make_pair(update.kasseNr, update.leistungNr), prices.size());
    if (added) {
      prices.push_back(update);
    } else {
      prices[known->second] = update;
    }
  }
  const std::string conditions = TreatmentConditions(gathered.front().first);
  const std::string p = kPrices;
  std::map<std::pair<int64_t, int64_t>, int64_t> counts;
  bool failed = false;
  const auto step = [&](const std::function<void()>& run) { failed = failed || db::SkipFailure(db_, run); };
  // A table of the prices with the types of the treatments' own columns.
  step([&] {
    db_.execute("SELECT KasseNr AS Kasse, LeistungNr AS Leistung, KassenPreis AS Preis, KassenPreis AS Preis2, "
                "KassenPreis AS Anteil, KassenPreis AS Anteil2 INTO " + p + " FROM Behandlungen WHERE False",
                db::kFailOnError);
  });
  if (!failed) {
    for (const TariffUpdate& price : prices) {
      db_.executeLater("INSERT INTO " + p + " (Kasse, Leistung, Preis, Preis2, Anteil, Anteil2) VALUES (" +
                           std::to_string(price.kasseNr) + ", " + std::to_string(price.leistungNr) + ", " +
                           SqlAmount(price.fullPrice) + ", " + SqlAmount(2 * price.fullPrice) + ", " +
                           SqlAmount(price.kassePart()) + ", " + SqlAmount(2 * price.kassePart()) + ")",
                       db::kFailOnError, [](int64_t) {});
    }
  }
  step([&] { db_.execute("CREATE INDEX " + p + " ON " + p + " (Kasse, Leistung)", db::kFailOnError); });
  // The treatments each Kasse and service takes, as its own statement
  // would count them: the prices leave the conditions alone.
  step([&] {
    db_.execute("SELECT " + p + ".Kasse, " + p + ".Leistung, Count(*) AS Anzahl INTO " + kCounts + " FROM " +
                    JoinedWithPrices() + " WHERE " + conditions + " GROUP BY " + p + ".Kasse, " + p + ".Leistung",
                db::kFailOnError);
  });
  step([&] {
    std::unique_ptr<db::ResultSet> rows = db_.openResultSet(std::string("SELECT * FROM ") + kCounts);
    for (; !rows->atEnd(); rows->moveNext()) {
      counts[{WholeNumber(rows->field("Kasse")), WholeNumber(rows->field("Leistung"))}] =
          WholeNumber(rows->field("Anzahl"));
    }
    rows->close();
  });
  step([&] {
    db_.execute("UPDATE " + JoinedWithPrices() + "   SET GesamtPreis= PrivatAufschlag + IIf(DoppelterTarif," + p +
                    ".Preis2," + p + ".Preis)," + "       KassenPreis= IIf(DoppelterTarif," + p + ".Anteil2," + p +
                    ".Anteil)," + "       Währung='EUR'" + " WHERE " + conditions,
                db::kFailOnError);
  });
  if (failed) {
    // Each step that failed took back what it did; the tables made before
    // it are dropped again, and the repricings then run one by one.
    db::SkipFailure(db_, [&] { db_.execute(std::string("DROP TABLE ") + kCounts, db::kFailOnError); });
    db::SkipFailure(db_, [&] { db_.execute("DROP TABLE " + p, db::kFailOnError); });
    return false;
  }
  db_.execute(std::string("DROP TABLE ") + kCounts, db::kFailOnError);
  db_.execute("DROP TABLE " + p, db::kFailOnError);
  for (const auto& [update, group] : gathered) {
    const auto count = counts.find({update.kasseNr, update.leistungNr});
    report_.repriced(update, RepricedFrom(update), count == counts.end() ? 0 : count->second);
  }
  return true;
}

}  // namespace tu
