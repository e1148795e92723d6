// The tariff history of one Kasse and service in table Tarife.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/database.h"
#include "import/change_report.h"
#include "import/tariff_update.h"
#include "ui/ui.h"

namespace tu {

// Converts the service's remaining schilling surcharges to euro and, when
// today lies inside the period, adds or updates the Tarife row dated
// validFrom and logs it. Database errors are not caught; that of the
// conversion may be raised by the next operation on `db`. The surcharges
// converted and the row's prices before and after go to `report`.
void ApplyKasse(db::Database& db, UserInterface& ui, const TariffUpdate& update, FileReport& report);
void ApplyKasse(db::Database& db, UserInterface& ui, const TariffUpdate& update);

// ApplyKasse for each of `updates`, the Kassen of one column group with one
// service, price and period, each followed by `then` (the repricing). The
// rows, the report and the log are those of ApplyKasse, one Kasse after the
// other; the histories of the Kassen are read together, in one round trip
// on a server.
void ApplyKassen(db::Database& db, UserInterface& ui, const std::vector<TariffUpdate>& updates, FileReport& report,
                 const std::function<void(const TariffUpdate&)>& then);

// The statements ApplyKasse sends: the conversion of the schilling
// surcharges, and the query of the Kasse's history rows of the service.
std::string SchillingConversionStatement(const TariffUpdate& update);
// The conversion of the Kassen of a column group with one service, all of
// them numbered from 1 on, in one statement: the rows that the statement
// of each of them converts.
std::string SchillingConversionStatement(const std::vector<TariffUpdate>& updates);
std::string HistoryQuery(const TariffUpdate& update);

}  // namespace tu
