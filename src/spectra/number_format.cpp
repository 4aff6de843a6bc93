#include "spectra/number_format.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quillon {
namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr std::uint64_t Pow10[20] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL,
                                     1000000000000000000ULL,
                                     10000000000000000000ULL};

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Digits of n, right-aligned to `end`; returns the first digit.
char* digitsBackward(char* end, std::uint64_t n) {
  while (n >= 100) {
    end -= 2;
    std::memcpy(end, DigitPairs + (n % 100) * 2, 2);
    n /= 100;
  }
  if (n >= 10) {
    end -= 2;
    std::memcpy(end, DigitPairs + n * 2, 2);
  } else {
    *--end = static_cast<char>('0' + n);
  }
  return end;
}

char* digitsBackward(char* end, Uint128 n) {
  if ((n >> 64) == 0) return digitsBackward(end, static_cast<std::uint64_t>(n));
  const std::uint64_t low = static_cast<std::uint64_t>(n % Pow10[19]);
  char* first = digitsBackward(end, low);
  while (first > end - 19) *--first = '0';
  return digitsBackward(first, n / Pow10[19]);
}

// Exactly `count` digits of n (padded with leading zeros), ending at `end`.
char* fixedDigitsBackward(char* end, std::uint64_t n, int count) {
  char* first = end - count;
  while (end - first >= 2) {
    end -= 2;
    std::memcpy(end, DigitPairs + (n % 100) * 2, 2);
    n /= 100;
  }
  if (end > first) *--end = static_cast<char>('0' + n % 10);
  return first;
}

int digitCount(std::uint64_t n) {
  // bit_width * log10(2) estimates the count; one comparison corrects it.
  if (n < 10) return 1;
  const int estimate = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;  // at most 19
  return estimate + (n >= Pow10[estimate] ? 1 : 0);
}

// Sign, whole digits, point and exactly D fraction digits. D is known at compile
// time, so the callers' divisions by 10^D become multiplications: the peak-line path.
template <int D>
std::size_t writeSplit(char* out, bool negative, std::uint64_t whole, std::uint64_t fraction) {
  char* p = out;
  if (negative) *p++ = '-';
  char* const afterWhole = p + digitCount(whole);
  digitsBackward(afterWhole, whole);
  if constexpr (D == 0) {
    return static_cast<std::size_t>(afterWhole - out);
  } else {
    *afterWhole = '.';
    char* const end = afterWhole + 1 + D;
    fixedDigitsBackward(end, fraction, D);
    return static_cast<std::size_t>(end - out);
  }
}

// placePoint for a scaled value n (the value times 10^D) that fits 64 bits.
template <int D>
std::size_t placePointSmall(char* out, bool negative, std::uint64_t n) {
  constexpr std::uint64_t unit = Pow10[D];
  return writeSplit<D>(out, negative, n / unit, n % unit);
}

// The common case of peak lines: at most 4 decimals and a value whose fraction
// has at most 50 bits (|value| >= 4 for normal numbers). The scaled fraction then
// fits 64 bits, so the exact half-away-from-zero rounding needs no 128-bit
// arithmetic: bit shift-1 of the scaled fraction says whether the rest is at
// least one half.
constexpr int ShortDecimals = FixedAtDecimals;
constexpr int ShortShift = 50;

template <int D>
std::size_t formatShort(char* out, bool negative, std::uint64_t mantissa, int shift) {
  constexpr std::uint64_t unit = Pow10[D];
  std::uint64_t whole = mantissa >> shift;
  const std::uint64_t scaled = (mantissa & ((std::uint64_t{1} << shift) - 1)) * unit;
  std::uint64_t fraction = (scaled >> shift) + ((scaled >> (shift - 1)) & 1);
  if (fraction == unit) {
    ++whole;
    fraction = 0;
  }
  return writeSplit<D>(out, negative, whole, fraction);
}

constexpr int SmallDecimals = 10;  // 0..9 take the specialised placePoint

template <int... D>
std::size_t placePointDispatch(char* out, bool negative, std::uint64_t n, int decimals,
                               std::integer_sequence<int, D...>) {
  using Place = std::size_t (*)(char*, bool, std::uint64_t);
  static constexpr Place table[] = {&placePointSmall<D>...};
  return table[decimals](out, negative, n);
}

template <int... D>
std::size_t formatShortDispatch(char* out, bool negative, std::uint64_t mantissa, int shift, int decimals,
                                std::integer_sequence<int, D...>) {
  using Format = std::size_t (*)(char*, bool, std::uint64_t, int);
  static constexpr Format table[] = {&formatShort<D>...};
  return table[decimals](out, negative, mantissa, shift);
}

// Writes the scaled integer n (the value times 10^decimals) with its point.
std::size_t placePoint(char* out, bool negative, Uint128 n, int decimals) {
  char* p = out;
  if (negative) *p++ = '-';
  const std::uint64_t unit = Pow10[decimals];
  Uint128 whole;
  std::uint64_t fraction;
  if ((n >> 64) == 0 && decimals < SmallDecimals) {
    return placePointDispatch(out, negative, static_cast<std::uint64_t>(n), decimals,
                              std::make_integer_sequence<int, SmallDecimals>());
  }
  if ((n >> 64) == 0) {  // one 64-bit division
    const std::uint64_t small = static_cast<std::uint64_t>(n);
    whole = small / unit;
    fraction = small % unit;
  } else {
    whole = n / unit;
    fraction = static_cast<std::uint64_t>(n - whole * unit);
  }
  char* afterWhole;
  if ((whole >> 64) == 0) {
    const std::uint64_t w = static_cast<std::uint64_t>(whole);
    afterWhole = p + digitCount(w);
    digitsBackward(afterWhole, w);
  } else {
    char digits[48];
    char* const end = digits + sizeof digits;
    const char* first = digitsBackward(end, whole);
    afterWhole = p + (end - first);
    std::memcpy(p, first, static_cast<std::size_t>(end - first));
  }
  if (decimals == 0) return static_cast<std::size_t>(afterWhole - out);
  *afterWhole = '.';
  char* const end = afterWhole + 1 + decimals;
  fixedDigitsBackward(end, fraction, decimals);
  return static_cast<std::size_t>(end - out);
}

// Adds one unit in the last place of a digit string with an optional sign and point.
std::size_t roundUpDigits(char* text, std::size_t length) {
  char* digitsStart = text + (text[0] == '-' ? 1 : 0);
  for (char* p = text + length; p-- > digitsStart;) {
    if (*p == '.') continue;
    if (*p != '9') {
      ++*p;
      return length;
    }
    *p = '0';
  }
  std::memmove(digitsStart + 1, digitsStart, static_cast<std::size_t>(text + length - digitsStart));
  *digitsStart = '1';
  return length + 1;
}

// Any value and precision: the standard library's exact conversion, with exact
// ties taken away from zero by hand. A tie at d decimals needs an expansion of
// exactly d + 1 decimals ending in 5, that is a value odd * 2^-(d+1).
std::size_t formatSlow(char* out, double value, int decimals, std::uint64_t mantissa, int exponent) {
  const int fractionBits = mantissa == 0 ? 0 : -exponent - std::countr_zero(mantissa);
  const bool tie = fractionBits == decimals + 1;
  char text[1 + 309 + 1 + MaxExactDecimals + 2 + 8];
  char* begin = text + 1;  // room for a carry into a new leading digit
  const auto result = std::to_chars(begin, text + sizeof text, value, std::chars_format::fixed,
                                    tie ? decimals + 1 : decimals);
  std::size_t length = static_cast<std::size_t>(result.ptr - begin);
  if (tie) {
    length -= 1;                     // the dropped digit is the 5
    if (decimals == 0) length -= 1;  // and the point before it
    length = roundUpDigits(begin, length);
  }
  std::memcpy(out, begin, length);
  return length;
}

std::size_t formatSpecial(char* out, bool negative, bool isNan) {
  char* p = out;
  if (negative) *p++ = '-';
  std::memcpy(p, isNan ? "nan" : "inf", 3);
  return static_cast<std::size_t>(p + 3 - out);
}

}  // namespace

std::size_t formatFixed(char* out, double value, int decimals) {
  if (decimals < 0) decimals = DefaultDecimals;
  if (decimals > MaxExactDecimals) decimals = MaxExactDecimals;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7ff) return formatSpecial(out, negative, mantissa != 0);
  if (biased != 0) mantissa |= std::uint64_t{1} << 52;
  const int exponent = (biased == 0 ? 1 : biased) - 1075;  // value = mantissa * 2^exponent

  if (decimals <= ShortDecimals && exponent < 0 && -exponent <= ShortShift) {
    return formatShortDispatch(out, negative, mantissa, -exponent, decimals,
                               std::make_integer_sequence<int, ShortDecimals + 1>());
  }
  // Fast path, exact in 128-bit integers: mantissa * 10^decimals < 2^117.
  if (decimals <= 19) {
    const Uint128 scaled = static_cast<Uint128>(mantissa) * Pow10[decimals];
    if (exponent < 0) {
      const int shift = -exponent;
      Uint128 n = 0;
      if (shift < 128) {
        const Uint128 remainder = scaled & ((static_cast<Uint128>(1) << shift) - 1);
        n = (scaled >> shift) + (remainder >= (static_cast<Uint128>(1) << (shift - 1)) ? 1 : 0);
      }
      return placePoint(out, negative, n, decimals);
    }
    if (exponent <= 10) return placePoint(out, negative, scaled << exponent, decimals);
  }
  return formatSlow(out, value, decimals, mantissa, exponent);
}

template <int Decimals>
std::size_t formatFixedAt(char* out, double value) {
  static_assert(Decimals >= 0 && Decimals <= ShortDecimals);
  // formatShort is exact while the scaled fraction, below 2^shift * 10^Decimals,
  // fits 64 bits: fewer decimals leave room for longer fractions than ShortShift.
  constexpr int longestShift = 63 - std::bit_width(Pow10[Decimals]) + (Decimals == 0 ? 0 : 1);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  // Subnormals, infinities and NaN fall outside 1..longestShift.
  const int shift = 1075 - biased;
  if (shift > 0 && shift <= longestShift) {
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    return formatShort<Decimals>(out, negative, mantissa, shift);
  }
  if ((bits << 1) == 0) return writeSplit<Decimals>(out, negative, 0, 0);  // zero, the common intensity
  return formatFixed(out, value, Decimals);
}

template std::size_t formatFixedAt<0>(char*, double);
template std::size_t formatFixedAt<1>(char*, double);
template std::size_t formatFixedAt<2>(char*, double);
template std::size_t formatFixedAt<3>(char*, double);
template std::size_t formatFixedAt<4>(char*, double);

std::string fixedText(double value, int decimals) {
  std::string text(fixedCapacity(decimals), '\0');
  text.resize(formatFixed(text.data(), value, decimals));
  if (decimals > MaxExactDecimals && text.back() >= '0' && text.back() <= '9') {
    text.append(static_cast<std::size_t>(decimals - MaxExactDecimals), '0');
  }
  return text;
}

}  // namespace quillon
