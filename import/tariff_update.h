// One price of a tariff file for one Kasse and service, as the reader hands
// it to the tariff history and the treatment repricing.
#pragma once

#include <cstdint>
#include <string>

#include "base/dates.h"
#include "base/money.h"

namespace tu {

struct TariffUpdate {
  int16_t kasseNr = 0;  // 0 stands for all Kassen numbered above 0 in the bulk statements
  int16_t leistungNr = 0;
  Money fullPrice;
  Money privatePart;      // in GESAMT mode: the value the reader holds from the last MISCH group
  bool gesamtMode = true;
  Date validFrom;
  Date validEnd;          // first day after the period

  // The part paid by the Kasse.
  Money kassePart() const { return gesamtMode ? fullPrice : fullPrice - privatePart; }
};

// Whether `day` lies inside the period from `validFrom` up to the day
// before `validEnd`.
inline bool PeriodIncludes(const Date& validFrom, const Date& validEnd, const Date& day) {
  return validFrom <= day && day < validEnd;
}

// The Kasse condition of the bulk statements on Tarife and Behandlungen:
// " WHERE KasseNr=<n>", or " WHERE KasseNr>0" for Kasse 0, which there
// stands for all Kassen numbered above 0.
inline std::string KasseCondition(int kasseNr) {
  return kasseNr >= 1 ? " WHERE KasseNr=" + std::to_string(kasseNr) : std::string(" WHERE KasseNr>0");
}

}  // namespace tu
