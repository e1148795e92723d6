// Money's arithmetic: exact inside the range, an overflow error outside it.
#include "base/money.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace tu {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct Case {
  std::string name;
  std::function<Money()> operation;
  bool overflows;
  int64_t units;  // the result when it does not overflow
};

TEST(Money, ArithmeticIsExactOrOverflows) {
  const Money max = Money::FromUnits(kMax), min = Money::FromUnits(kMin), one = Money::FromUnits(1);
  const std::vector<Case> cases = {
      {"max + 0", [&] { return max + Money{}; }, false, kMax},
      {"max + 1", [&] { return max + one; }, true, 0},
      {"min + -1", [&] { return min + Money::FromUnits(-1); }, true, 0},
      {"max + min", [&] { return max + min; }, false, -1},
      {"min - 0", [&] { return min - Money{}; }, false, kMin},
      {"min - 1", [&] { return min - one; }, true, 0},
      {"max - -1", [&] { return max - Money::FromUnits(-1); }, true, 0},
      {"0 - min", [&] { return Money{} - min; }, true, 0},
      {"0 - max", [&] { return Money{} - max; }, false, -kMax},
      {"2 * (max / 2)", [&] { return 2 * Money::FromUnits(kMax / 2); }, false, kMax - 1},
      {"2 * (max / 2 + 1)", [&] { return 2 * Money::FromUnits(kMax / 2 + 1); }, true, 0},
      {"2 * min", [&] { return 2 * min; }, true, 0},
      {"-1 * min", [&] { return -1 * min; }, true, 0},
      {"2 * -3.25", [&] { return 2 * Money::FromUnits(-32500); }, false, -65000},
      {"whole 922337203685477", [] { return Money::FromWhole(922337203685477); }, false, 9223372036854770000},
      {"whole 922337203685478", [] { return Money::FromWhole(922337203685478); }, true, 0},
      {"whole -922337203685478", [] { return Money::FromWhole(-922337203685478); }, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.overflows) {
      try {
        c.operation();
        ADD_FAILURE() << "no error";
      } catch (const Error& error) {
        EXPECT_EQ(error.number(), kOverflow);
        EXPECT_EQ(error.description(), "Überlauf");
      }
    } else {
      EXPECT_EQ(c.operation().units, c.units);
    }
  }
}

TEST(Money, RoundsHalvesToEvenInEveryRoundingModeAndLeavesTheModeAlone) {
  const std::pair<double, double> cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.49, 2}, {2.51, 3}, {-2.51, -3}, {7, 7},
      // Above 2^52 every double is whole; above 2^53 not every whole number is a double.
      {4503599627370497.0, 4503599627370497.0}, {1e300, 1e300},
  };
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const auto& [value, rounded] : cases) {
      const double result = RoundHalfEven(value);
      const int modeAfter = std::fegetround();
      std::fesetround(FE_TONEAREST);
      EXPECT_EQ(result, rounded) << value << " in mode " << mode;
      EXPECT_EQ(modeAfter, mode);
      std::fesetround(mode);
    }
    const Money money = Money::FromDouble(1.25);
    const int modeAfter = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(money.units, 12500) << mode;
    EXPECT_EQ(modeAfter, mode);
  }
}

}  // namespace
}  // namespace tu
