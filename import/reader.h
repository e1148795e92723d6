// The tariff file reader.
#pragma once

#include <string>

#include "db/database.h"
#include "import/change_report.h"
#include "platform/dates.h"
#include "platform/money.h"
#include "platform/text_file.h"
#include "platform/ui.h"

namespace tu {

// State that lives for one ImportTariffs call and is shared by its files.
struct ReaderState {
  bool gesamtMode = false;
  std::string kassenHeader;  // upper case
  Money privatePart;         // set only by MISCH groups
  bool dateSeen = false;
  Date validFrom = Date{1990, 1, 1};
  Date validEnd = Date{1989, 12, 31};

  // The per-file fields at the start of every file.
  void startFile();
};

// Reads `file` to its end: logs every line, takes the period from the DATUM
// line (rewinding once), keeps the column header and turns every service line
// into ApplyKasse and RepriceTreatments calls. Conversion errors throw
// tu::Error naming the file, the line number and the offending text. What
// the file changes, and what looks wrong in it, goes to `report`.
void ReadTariffFile(db::Database& db, TextFile& file, ReaderState& state, UserInterface& ui, FileReport& report);
// The same without a report.
void ReadTariffFile(db::Database& db, TextFile& file, ReaderState& state, UserInterface& ui);

}  // namespace tu
