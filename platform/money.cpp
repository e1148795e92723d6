#include "platform/money.h"

#include <cfenv>
#include <cmath>

#include "platform/errors.h"

namespace tu {

void Money::Overflow() { throw Error(kOverflow); }

Money Money::FromDouble(double value) {
  double scaled = value * static_cast<double>(kScale);
  // Beyond +-2^63 the count of ten-thousandths does not fit.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18) throw Error(kOverflow);
  // nearbyint rounds in the current rounding mode, which is to nearest with
  // halves to even unless someone changed it; make sure.
  if (std::fegetround() != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  return Money{static_cast<int64_t>(std::nearbyint(scaled))};
}

}  // namespace tu
