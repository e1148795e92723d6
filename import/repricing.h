// Repricing of the unbilled treatments of one Kasse and service.
#pragma once

#include <string>

#include "db/database.h"
#include "import/change_report.h"
#include "import/tariff_update.h"
#include "ui/ui.h"

namespace tu {

// Sets the new total and Kasse prices of the Kasse's unbilled treatments of
// the service inside the period. A failing statement is reported in a box
// with its error number, and the import goes on. The treatments repriced,
// or the failure, go to `report`. The statement's result may arrive with
// the next operation on `db`, or with its flush.
void RepriceTreatments(db::Database& db, UserInterface& ui, const TariffUpdate& update,
                       const std::string& group, FileReport& report);
void RepriceTreatments(db::Database& db, UserInterface& ui, const TariffUpdate& update,
                       const std::string& group);

// The repricing statement for the Kasse and service of `update`.
std::string RepricingStatement(const TariffUpdate& update);

// The first treatment date the statement takes: the period start, for
// service 84 three months before it.
Date RepricedFrom(const TariffUpdate& update);

}  // namespace tu
