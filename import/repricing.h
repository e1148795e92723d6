// Repricing of the unbilled treatments of one Kasse and service.
#pragma once

#include <string>

#include "db/database.h"
#include "import/tariff_update.h"
#include "platform/ui.h"

namespace tu {

// Sets the new total and Kasse prices of the Kasse's unbilled treatments of
// the service inside the period. A failing statement is reported in a box
// with its error number, and the import goes on.
void RepriceTreatments(db::Database& db, UserInterface& ui, const TariffUpdate& update,
                       const std::string& group);

// The repricing statement for the Kasse and service of `update`.
std::string RepricingStatement(const TariffUpdate& update);

}  // namespace tu
