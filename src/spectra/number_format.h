#pragma once
// Fixed-point number text ("%.*f") with the rounding every Quillon output uses:
// half away from zero on the exact decimal expansion of the double (12.25 at one
// decimal gives 12.3, -0.125 at two gives -0.13, 0.15 at one gives 0.1 because the
// double nearest 0.15 lies below it). glibc rounds exact ties to even, so printf
// cannot serve. No allocation and no locale: the decimal point is always '.'.
#include <cstddef>
#include <string>

namespace quillon {

// A double's exact expansion ends within 1074 decimals, so every decimal beyond
// this count is a zero that callers append themselves.
inline constexpr int MaxExactDecimals = 1100;

// A negative precision means none was given: printf then writes six decimals.
inline constexpr int DefaultDecimals = 6;

// Room formatFixed needs for `decimals`: sign, 309 integer digits, point, decimals.
constexpr std::size_t fixedCapacity(int decimals) {
  const int d = decimals < 0 ? DefaultDecimals : (decimals > MaxExactDecimals ? MaxExactDecimals : decimals);
  return 312 + static_cast<std::size_t>(d);
}

// Writes `value` with `decimals` places into `out` (no terminator) and returns the
// length. Negative `decimals` count as DefaultDecimals, as in printf; more than MaxExactDecimals
// format at MaxExactDecimals. Infinities and NaN read "inf", "-inf", "nan", "-nan".
// `out` must hold fixedCapacity(decimals) characters.
std::size_t formatFixed(char* out, double value, int decimals);

// formatFixed at a precision fixed when compiling, for the per-peak loops: values
// of at most FixedAtDecimals decimals with a short fraction take a path without
// the precision's dispatch. Instantiated for 0..FixedAtDecimals.
inline constexpr int FixedAtDecimals = 4;
template <int Decimals>
std::size_t formatFixedAt(char* out, double value);

// Convenience for cold paths; pads zeros beyond MaxExactDecimals.
std::string fixedText(double value, int decimals);

}  // namespace quillon
