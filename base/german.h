// Numbers as German text writes them, for the log, the reports and the
// progress line.
#pragma once

#include <cstdint>
#include <string>

namespace tu {

// `number` with "." between thousands: "30.000", "-1.234".
std::string GermanNumber(int64_t number);

}  // namespace tu
