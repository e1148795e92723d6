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
  // Throws tu::Error kOverflow beyond the range, as every operation below
  // does whose result Money cannot hold.
  static constexpr Money FromWhole(int64_t whole) {
    Money result;
    if (__builtin_mul_overflow(whole, kScale, &result.units)) Overflow();
    return result;
  }
  // Rounds to the nearest ten-thousandth, halves to even. Throws tu::Error
  // kOverflow when the value does not fit, and for NaN.
  static Money FromDouble(double value);
  double toDouble() const { return static_cast<double>(units) / kScale; }

  friend constexpr Money operator+(Money a, Money b) {
    Money result;
    if (__builtin_add_overflow(a.units, b.units, &result.units)) Overflow();
    return result;
  }
  friend constexpr Money operator-(Money a, Money b) {
    Money result;
    if (__builtin_sub_overflow(a.units, b.units, &result.units)) Overflow();
    return result;
  }
  friend constexpr Money operator*(int64_t k, Money a) {
    Money result;
    if (__builtin_mul_overflow(k, a.units, &result.units)) Overflow();
    return result;
  }
  friend constexpr auto operator<=>(Money a, Money b) = default;

 private:
  // Throws tu::Error kOverflow.
  [[noreturn]] static void Overflow();
};

}  // namespace tu
