// Money: a signed 64-bit count of ten-thousandths of the currency unit, the
// fixed-point currency type of the practice databases. All prices are Money;
// floating point appears only where a conversion says so, and every way back
// from floating point rounds to the nearest ten-thousandth, halves to even.
#pragma once

#include <compare>
#include <cstdint>

namespace tu {

struct Money {
  int64_t units = 0;  // ten-thousandths

  static constexpr int64_t kScale = 10000;

  static constexpr Money FromUnits(int64_t units) { return Money{units}; }
  static constexpr Money FromWhole(int64_t whole) { return Money{whole * kScale}; }
  // Rounds to the nearest ten-thousandth, halves to even. Throws tu::Error
  // kOverflow when the value does not fit, and for NaN.
  static Money FromDouble(double value);
  double toDouble() const { return static_cast<double>(units) / kScale; }

  friend constexpr Money operator+(Money a, Money b) { return Money{a.units + b.units}; }
  friend constexpr Money operator-(Money a, Money b) { return Money{a.units - b.units}; }
  friend constexpr Money operator*(int64_t k, Money a) { return Money{k * a.units}; }
  friend constexpr auto operator<=>(Money a, Money b) = default;
};

}  // namespace tu
