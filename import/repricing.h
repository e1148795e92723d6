// Repricing of the unbilled treatments of one Kasse and service.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// The repricings of one tariff file, in the order the reader asks for them,
// with the rows, report and boxes of RepriceTreatments for each. The first
// runs at once: its failure is shown where it arises, and every repricing
// of the file after a failed first one runs at once too. After a first one
// that succeeded, those of Kassen from 1 on are gathered and carried out
// together, in a handful of statements over a table of their prices, at
// finish() and before a repricing of Kasse 0: each takes only the
// treatments of its Kasse and service, and gives them the price that the
// last repricing of the pair in the file gives them, whenever it runs;
// Kasse 0's takes every Kasse's. Where the statements together fail, they
// leave nothing and the gathered repricings run one by one.
class Repricings {
 public:
  Repricings(db::Database& db, UserInterface& ui, FileReport& report);
  void reprice(const TariffUpdate& update, const std::string& group);
  // Carries out the repricings gathered, at the end of the file. Before an
  // error of the file ends it (`afterError`), so that its report holds them
  // as far as the file came: then a failure of the statements together
  // leaves the gathered ones out, without a box.
  void finish(bool afterError = false);

 private:
  enum class Way { first, together, oneByOne };
  // False when one of the statements failed; nothing of them stays then.
  bool together(const std::vector<std::pair<TariffUpdate, std::string>>& gathered);

  db::Database& db_;
  UserInterface& ui_;
  FileReport& report_;
  Way way_ = Way::first;
  std::vector<std::pair<TariffUpdate, std::string>> gathered_;
};

// The repricing statement for the Kasse and service of `update`.
std::string RepricingStatement(const TariffUpdate& update);

// Throws kOverflow where the amounts of `update` do not fit the repricing
// statement, as building it would: for a repricing that waits, at its line.
void CheckRepricingAmounts(const TariffUpdate& update);

// The first treatment date the statement takes: the period start, for
// service 84 three months before it.
Date RepricedFrom(const TariffUpdate& update);

}  // namespace tu
