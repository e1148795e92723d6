#include "import/report_text.h"

#include <cstdint>

#include "base/german.h"
#include "base/text.h"
#include "ui/ui.h"

namespace tu {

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

std::string ShownInReport(std::string_view text) {
  return Visible(text, VisibleOptions{.tabAsArrow = true, .replaceInvalid = true});
}

std::string MoreWarningsText(const FileReport& file) {
  const int64_t more = file.warningCount() - static_cast<int64_t>(file.warnings().size());
  if (more <= 0) return {};
  return "… und " + GermanNumber(more) + (more == 1 ? " weitere Warnung" : " weitere Warnungen") +
         ", nicht einzeln aufgeführt";
}

std::string FindingsText(int64_t count) {
  return GermanNumber(count) + (count == 1 ? " Auffälligkeit" : " Auffälligkeiten");
}

std::string WithFindings(const FileReport& file) {
  return file.warningCount() > 0 ? " \u2013 mit " + FindingsText(file.warningCount()) : "";
}

std::string OutcomeText(const FileReport& file) {
  switch (file.outcome()) {
    case Outcome::pending:
      return "nicht zu Ende eingespielt";
    case Outcome::committed:
      return "gespeichert" + WithFindings(file);
    case Outcome::trialRun:
      return "zurückgenommen (Probelauf)" + WithFindings(file);
    case Outcome::declined:
      return "nicht eingespielt (Antwort Nein)";
    case Outcome::leftOut:
      if (file.leftOutHow() == LeftOut::cancelled) {
        return "übersprungen: " + file.leftOutCause() +
               " Auf die Bitte, Quintaro auf allen Arbeitsplätzen zu schließen, wurde Abbrechen gewählt.";
      }
      return "nicht geöffnet: " + file.leftOutCause();
    case Outcome::failed:
      return "zurückgenommen: Laufzeitfehler " + std::to_string(file.errorNumber()) + ": " + file.errorText();
  }
  return "";
}

}  // namespace tu
