// A practice large enough that an import takes a while, with a tariff file
// for it: for the tests that interrupt an import (a kill, a server that
// stops).
#pragma once

#include <string>

namespace tu::test {

// Many Kassen, a tariff history for every Kasse and service (some
// surcharges still in schilling), many unbilled treatments of this year and
// records marked deleted for the housekeeping: rows in SQLite's SQL.
std::string LargePractice();

// A GESAMT file of this year with one column per group of Kassen and a line
// for every service.
std::string LargeTariffFile();

}  // namespace tu::test
