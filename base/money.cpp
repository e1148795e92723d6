#include "base/money.h"

#include <cmath>

#include "base/errors.h"

namespace tu {

void Money::Overflow() { throw Error(kOverflow); }

Money Money::FromDouble(double value) {
  double scaled = value * static_cast<double>(kScale);
  // Beyond +-2^63 the count of ten-thousandths does not fit.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18) throw Error(kOverflow);
  return Money{static_cast<int64_t>(RoundHalfEven(scaled))};
}

double RoundHalfEven(double value) {
  // round() takes halves away from zero in every rounding mode; for an exact
  // half, twice the rounded half of the value is the even neighbour. Both
  // the fraction and the halving are exact in binary floating point.
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2 * std::round(value / 2);
  return std::round(value);
}

}  // namespace tu
