// Taking back the tariff file stored last in one practice database.
#pragma once

#include <string>

#include "import/import_tariffs.h"

namespace tu {

// Opens the database exclusively as the import does, finds the file stored
// there last and not yet taken back (import/keeping.h), and asks whether to
// take it back; Ja puts every row it changed back as it was before it, in
// one transaction (rolled back instead in a trial run). Where a row it
// would put back changed since, the box names the file and the first rows,
// nothing changes and the database is left out. Errors that end the
// program propagate after the transaction has been rolled back.
void UndoLastImport(UserInterface& ui, Drives& drives, const std::string& dbPath, const ImportContext& context = {});

// The question before a file is taken back.
std::string UndoQuestion(const std::string& file, const std::string& when, const std::string& computer,
                         const std::string& dbPath);

// The name under which a database without a file to take back, or one left
// out before its file was known, stands in the run's summary.
inline constexpr const char* kNoFileKept = "(Rücknahme)";

}  // namespace tu
