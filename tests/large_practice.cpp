#include "tests/large_practice.h"

#include "base/dates.h"
#include "os/env.h"

namespace tu::test {

namespace {

constexpr int kKassen = 30;
constexpr int kServices = 120;
constexpr int kGroupSize = 5;  // Kassen per column group: 12 groups
constexpr int kTreatments = 60000;

}  // namespace

std::string LargePractice() {
  const std::string year = std::to_string(Today().year);
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kKassen) +
         ") INSERT INTO Kassen (KasseNr, Kuerzel, Name) SELECT i, 'K' || i, 'Kasse ' || i FROM n;"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(kServices) +
         ") INSERT INTO Leistungen SELECT i, 'Leistung ' || i FROM n;"
         "INSERT INTO Tarife SELECT k.KasseNr, l.LeistungNr, '2005-01-01', 10 + l.LeistungNr / 100.0, 0,"
         " l.LeistungNr % 7, 0, CASE WHEN l.LeistungNr % 5 = 0 THEN 'ATS' ELSE 'EUR' END FROM Kassen k, Leistungen l;"
         "INSERT INTO Einstellungen VALUES ('Laufnummer', '17'), ('Praxis', 'X');"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
         " INSERT INTO Patienten SELECT i, 'Patient ' || i, i % " +
         std::to_string(kKassen) + " + 1, i % 97 = 0 FROM n;" +
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
         " INSERT INTO Wartezimmer SELECT i, '" +
         year + "-01-02 08:00', i % 50 = 0 FROM n;" +
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kTreatments) +
         ") INSERT INTO Behandlungen (PatientNr, KasseNr, LeistungNr, Datum, GesamtPreis, KassenPreis,"
         " DoppelterTarif, FlagGelöscht, Währung)"
         " SELECT i % 5000 + 1, i % " +
         std::to_string(kKassen) + " + 1, i % " + std::to_string(kServices) + " + 1, date('" + year +
         "-01-01', '+' || (i % 360) || ' days'), 1, 1, i % 11 = 0, i % 997 = 0, 'EUR' FROM n;";
}

std::string LargeTariffFile() {
  const std::string year = std::to_string(Today().year);
  std::string text = "DATUM\t1.1." + year + "\t31.12." + year + "\r\nGESAMT";
  for (int first = 1; first <= kKassen; first += kGroupSize) {
    text += "\t";
    for (int k = first; k < first + kGroupSize; ++k) text += (k == first ? "K" : ",K") + std::to_string(k);
  }
  text += "\r\n";
  for (int service = 1; service <= kServices; ++service) {
    text += std::to_string(service);
    for (int group = 0; group < kKassen / kGroupSize; ++group) {
      text += "\t" + std::to_string(20 + service % 50) + "," + std::to_string(10 + group) + " €";
    }
    text += "\r\n";
  }
  return text;
}

// On SQLite a hot journal is left behind; on the server the killed
// program's session ends with its transaction.

}  // namespace tu::test
