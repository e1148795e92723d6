#include "import/repricing.h"

#include <string>

#include "base/errors.h"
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

// Service 84 is repriced from three months before the period start: the
// month may become 0 or negative, and DateSerial counts back into the year
// before. Services from 100 on match neither branch.
std::string RepricingStatement(const TariffUpdate& update) {
  const Date& from = update.validFrom;
  const Date& end = update.validEnd;
  const Money kassePart = update.kassePart();
  return std::string("UPDATE Behandlungen") +
         "   SET GesamtPreis= PrivatAufschlag + IIf(DoppelterTarif," + SqlAmount(2 * update.fullPrice) + "," +
         SqlAmount(update.fullPrice) + ")," +
         "       KassenPreis= IIf(DoppelterTarif," + SqlAmount(2 * kassePart) + "," + SqlAmount(kassePart) + ")," +
         "       Währung='EUR'" +
         KasseCondition(update.kasseNr) +
         "   AND LeistungNr=" + std::to_string(update.leistungNr) +
         "   AND LeistungsArt IN (0,2)" +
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

Date RepricedFrom(const TariffUpdate& update) {
  const Date& from = update.validFrom;
  return Date::Serial(from.year, update.leistungNr == 84 ? from.month - 3 : from.month, from.day);
}

void RepriceTreatments(db::Database& db, UserInterface& ui, const TariffUpdate& update, const std::string& group) {
  FileReport none = FileReport::Unreported();
  RepriceTreatments(db, ui, update, group, none);
  db.flush();  // the results arrive while `none` lives
}

void RepriceTreatments(db::Database& db, UserInterface& ui, const TariffUpdate& update, const std::string& group,
                       FileReport& report) {
  ui.setStatus("Leistung: " + std::to_string(update.leistungNr) + " Beh " + std::to_string(update.kasseNr) + " " +
               group + " " + SqlAmount(update.fullPrice) + " " + SqlAmount(update.privatePart));
  // The count, or the failure with its box, arrives with the database's
  // next round trip at the latest: before the next Kasse's prices.
  const Date from = RepricedFrom(update);
  db.executeLater(
      RepricingStatement(update), db::kFailOnError,
      [&report, update, from](int64_t repriced) { report.repriced(update, from, repriced); },
      [&ui, &report, update, from](const Error& error) {
        report.repricingFailed(update, from, error);
        ui.messageBox(std::to_string(error.number()), Icon::none, Buttons::ok);
      });
}

}  // namespace tu
