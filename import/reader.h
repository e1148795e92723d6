// The tariff file reader.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/money.h"
#include "db/database.h"
#include "import/change_report.h"
#include "os/text_file.h"
#include "ui/ui.h"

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

// What is known of a file before it is imported: the warnings that the
// file shows by itself, and the number of its lines.
struct FilePreview {
  std::vector<Warning> warnings;  // the first kWarningsKept
  int64_t warningCount = 0;
  int64_t lines = 0;
  // The period of the DATUM line and the services of the lines after it,
  // as far as the file could be read: what the file may reprice.
  bool dateSeen = false;
  Date validFrom, validEnd;
  std::set<int16_t> services;
};

// The Kassen as the preview of a file matches its column groups against
// them.
struct KnownKassen {
  std::set<std::string> kuerzel;  // upper case, of the Kassen the import takes
  struct Negative {
    std::string upper;  // the abbreviation in upper case
    int64_t kasseNr = 0;
    std::string kuerzel;
  };
  std::vector<Negative> negative;  // the Kassen it passes over, in the table's order
};

// The Kassen of `db`; none when the table cannot be read (the import then
// meets the error itself).
std::optional<KnownKassen> KassenOf(db::Database& db);

// Reads `file` as ReadTariffFile would, from the reader state `state` that
// the import will start with, but without the database: `kassen` are the
// Kassen, for the column groups that match none and the Kassen passed over
// (neither is checked without them). Stops quietly at a conversion error,
// which the import then meets in its place. The file is rewound afterwards.
FilePreview PreviewTariffFile(TextFile& file, const ReaderState& state, const std::optional<KnownKassen>& kassen);

}  // namespace tu
