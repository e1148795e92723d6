// The tariff history of one Kasse and service in table Tarife.
#pragma once

#include <string>

#include "db/database.h"
#include "import/change_report.h"
#include "import/tariff_update.h"
#include "platform/ui.h"

namespace tu {

// Converts the service's remaining schilling surcharges to euro and, when
// today lies inside the period, adds or updates the Tarife row dated
// validFrom and logs it. Database errors are not caught; that of the
// conversion may be raised by the next operation on `db`. The surcharges
// converted and the row's prices before and after go to `report`.
void ApplyKasse(db::Database& db, UserInterface& ui, const TariffUpdate& update, FileReport& report);
void ApplyKasse(db::Database& db, UserInterface& ui, const TariffUpdate& update);

// The statements ApplyKasse sends: the conversion of the schilling
// surcharges, and the query of the Kasse's history rows of the service.
std::string SchillingConversionStatement(const TariffUpdate& update);
std::string HistoryQuery(const TariffUpdate& update);

}  // namespace tu
