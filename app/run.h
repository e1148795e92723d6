// The run sequence: the tariff import for each of the five practice
// databases, in order, then the end of the program.
#pragma once

#include <array>

#include "platform/drives.h"
#include "platform/ui.h"

namespace tu {

inline constexpr std::array<const char*, 5> kDatabasePaths = {
    "W:\\Quintaro\\Quintaro.mdb",         "W:\\QuintaroBOLU\\QuintaroBOLU.mdb",
    "W:\\QuintaroDIRF\\QuintaroDIRF.mdb", "W:\\QuintaroGEXA\\QuintaroGEXA.mdb",
    "W:\\QuintaroNUPO\\QuintaroNUPO.mdb",
};

// Runs ImportTariffs for each database path and returns the exit status: 0
// when the run ended normally, 1 when an error ended it; that error has then
// been shown as "Laufzeitfehler <number>: <description>". Where the root of
// drive W: does not exist at all, it shows "Laufwerk W: ist nicht verbunden
// (<host path>)." with how to map it instead, and returns 1.
int RunSequence(UserInterface& ui, Drives& drives);

}  // namespace tu
