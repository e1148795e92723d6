// The import of the tariff files into one practice database.
#pragma once

#include <string>

#include "db/database.h"
#include "platform/drives.h"
#include "platform/ui.h"

namespace tu {

// Finds the tariff files for `dbPath`, opens the database exclusively, asks,
// prepares it and reads each confirmed file, each file in a transaction of
// its own. Errors that end the program propagate after that file's
// transaction has been rolled back.
void ImportTariffs(UserInterface& ui, Drives& drives, const std::string& dbPath);

// The housekeeping, backup and schema upgrade before a file is read; each
// step on its own, a failing step skipped silently.
void PrepareDatabase(db::Database& db);

}  // namespace tu
