// The run sequence: the tariff import for each of the five practice
// databases, in order, then the end of the program.
#pragma once

#include <array>
#include <string>

#include "os/drives.h"
#include "ui/ui.h"

namespace tu {

inline constexpr std::array<const char*, 5> kDatabasePaths = {
    "W:\\Quintaro\\Quintaro.mdb",         "W:\\QuintaroBOLU\\QuintaroBOLU.mdb", "W:\\QuintaroDIRF\\QuintaroDIRF.mdb",
    "W:\\QuintaroGEXA\\QuintaroGEXA.mdb", "W:\\QuintaroNUPO\\QuintaroNUPO.mdb",
};

// Exit status of an unattended run that left a database or file out.
inline constexpr int kStatusLeftOut = 3;

struct RunOptions {
  // Unattended (--yes): a database or file left out, because the database
  // was not released, ends the run with kStatusLeftOut and is named on
  // stderr.
  bool yes = false;
  // A trial run (--dry-run): every file's transaction is rolled back.
  bool trialRun = false;
  // Take back the file stored last in each database (--undo) instead of
  // importing.
  bool undo = false;
  // Host path of the report to write when the run ends (--report), ending
  // in .html or .json; empty: no report file.
  std::string reportPath;
};

// Runs ImportTariffs for each database path and returns the exit status: 0
// when the run ended normally, 1 when an error ended it (shown as
// "Laufzeitfehler <number>: <description>", followed by what happened to
// the data) or the report could not be written, kStatusLeftOut as above.
// Where the root of drive W: does not exist at all, it shows "Laufwerk W:
// ist nicht verbunden (<host path>)." with how to map it instead, and
// returns 1.
int RunSequence(UserInterface& ui, Drives& drives, const RunOptions& options = {});

}  // namespace tu
