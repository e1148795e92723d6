// Money: a signed 64-bit count of ten-thousandths of the currency unit, the
// fixed-point currency type of the practice databases. All prices are Money;
// floating point appears only where a conversion says so, and every way back
// from floating point rounds to the nearest ten-thousandth, halves to even.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace tu {

struct Money {
  int64_t units = 0;  // ten-thousandths

  static constexpr int64_t kScale = 10000;

  static constexpr Money FromUnits(int64_t units) { return Money{units}; }
  // Throws tu::Error kOverflow beyond the range, as every operation below
  // does whose result Money cannot hold.
  static constexpr Money FromWhole(int64_t whole) { return Money{Multiplied(whole, kScale)}; }
  // Rounds to the nearest ten-thousandth, halves to even. Throws tu::Error
  // kOverflow when the value does not fit, and for NaN.
  static Money FromDouble(double value);
  double toDouble() const { return static_cast<double>(units) / kScale; }

  friend constexpr Money operator+(Money a, Money b) {
    if ((b.units > 0 && a.units > kMax - b.units) || (b.units < 0 && a.units < kMin - b.units)) Overflow();
    return Money{a.units + b.units};
  }
  friend constexpr Money operator-(Money a, Money b) {
    if ((b.units < 0 && a.units > kMax + b.units) || (b.units > 0 && a.units < kMin + b.units)) Overflow();
    return Money{a.units - b.units};
  }
  friend constexpr Money operator*(int64_t k, Money a) { return Money{Multiplied(k, a.units)}; }
  friend constexpr auto operator<=>(Money a, Money b) = default;

 private:
  static constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  static constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

  // a * b; throws tu::Error kOverflow when it does not fit. The checks are
  // written out, without compiler built-ins, so that any C++20 compiler
  // takes them; each divides the limit by one factor, which cannot overflow
  // for the signs it is used with.
  static constexpr int64_t Multiplied(int64_t a, int64_t b) {
    if (a > 0 ? (b > 0 ? a > kMax / b : b < kMin / a) : (b > 0 ? a < kMin / b : a != 0 && b < kMax / a)) Overflow();
    return a * b;
  }
  // Throws tu::Error kOverflow.
  [[noreturn]] static void Overflow();
};

// `value` rounded to the nearest whole number, halves to the even one, in
// any floating-point rounding mode. The program never changes that mode: it
// belongs to the whole process, and setting it for one conversion would
// change every calculation after it.
double RoundHalfEven(double value);

}  // namespace tu
