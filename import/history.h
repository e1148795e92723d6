// The tariff history of one Kasse and service in table Tarife.
#pragma once

#include <functional>
#include <memory>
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

// ApplyKassen in two steps, for the column groups of one service line at
// once, each group a list of updates with the line's service and period:
// the groups may go together when their Kassen are distinct and all
// numbered from 1 on (Kasse 0's conversion takes every Kasse's rows).
bool CanApplyTogether(const std::vector<std::vector<TariffUpdate>>& groups);
// The first step for all `groups`: converts the schilling surcharges of
// their Kassen in one statement and, when today lies inside the period,
// reads the history of each Kasse, all in one round trip on a server. The
// history rows of each group's Kassen, in their order (none outside the
// period).
std::vector<std::vector<std::unique_ptr<db::ResultSet>>> ConvertAndReadHistories(
    db::Database& db, const std::vector<std::vector<TariffUpdate>>& groups, FileReport& report);
// The second step for one group: each Kasse's history row stored and
// logged from `histories` (nothing outside the period), then `then`.
// Rows, report and log are those of ApplyKassen.
void StoreHistories(db::Database& db, UserInterface& ui, const std::vector<TariffUpdate>& updates,
                    std::vector<std::unique_ptr<db::ResultSet>> histories, FileReport& report,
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
