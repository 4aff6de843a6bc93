/*
 * Checks the fixed-point number formatter against literal texts, against printf and against a slow
 * exact reference. The rule under test is rounding half away from zero on the exact binary value,
 * which differs from glibc's printf only at ties, so printf serves directly only where no tie can
 * occur. Elsewhere referenceFixed prints all the digits and rounds them by hand. The tests go from
 * chosen cases through buffer limits and edge values to seeded random ones, and end with the
 * precisions fixed at compile time, which are held to the same reference.
 */
#include "spectra/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

TEST(FormatFixed, RoundsHalfAwayFromZeroOnTheExactExpansion) {
  const double inf = std::numeric_limits<double>::infinity();
  // 12.25 is stored exactly, so it is a true tie and goes up to 12.3, where half-to-even would
  // give 12.2. 0.15 and 9.995 only look like ties: the stored doubles lie just below, so they
  // round down. A negative value that rounds to zero keeps its sign.
  const FixedCase cases[] = {
      {12.25, 1, "12.3"},
      {-0.125, 2, "-0.13"},
      {0.15, 1, "0.1"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      {0.0, 0, "0"},
      {0.0, 3, "0.000"},
      {-0.0, 1, "-0.0"},
      {-0.04, 1, "-0.0"},
      {9.995, 2, "9.99"},
      {9.96, 1, "10.0"},
      {99.95, 1, "100.0"},
      {0.375, 2, "0.38"},
      {445.120483, 4, "445.1205"},
      {1234.56005859375, 1, "1234.6"},
      {722.3349, 2, "722.33"},
      {1e21, 2, "1000000000000000000000.00"},
      {123.456, -3, "123.456000"},
      {2.5, -1, "2.500000"},
      {1e-320, 3, "0.000"},
      {0.5, 40, "0.5000000000000000000000000000000000000000"},
      {0.1, 20, "0.10000000000000000555"},
      {0.125, 22, "0.1250000000000000000000"},
      {inf, 2, "inf"},
      {-inf, 0, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 4, "nan"},
      {1.0 / 3.0, 12, "0.333333333333"},
      {18446744073709551615.0, 1, "18446744073709551616.0"},
  };
  for (const FixedCase& c : cases)
    EXPECT_EQ(fixedText(c.value, c.decimals), c.text) << c.value << " at " << c.decimals;
}

TEST(FormatFixed, TiesAtLargePrecisionsRoundAwayFromZero) {
  // 2^-30 has exactly 30 decimals, the last a 5: a tie at 29 decimals.
  const double tie = std::ldexp(1.0, -30);
  // The 30th decimal is the final 5, so 29 decimals end in 51562 with a tie after them, and
  // rounding away from zero makes that 51563.
  EXPECT_EQ(fixedText(tie, 29), "0.00000000093132257461547851563");
  EXPECT_EQ(fixedText(-tie, 29), "-0.00000000093132257461547851563");
  EXPECT_EQ(fixedText(tie, 30), "0.000000000931322574615478515625");
}

TEST(FormatFixed, AnyPrecisionStaysInsideItsRoom) {
  const double values[] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(), -1.0};
  for (double v : values) {
    for (int decimals : {0, 19, 20, 300, MaxExactDecimals}) {
      // The buffer is 16 characters longer than the promised capacity and filled with '#', so a
      // write just past the capacity shows as a changed mark instead of damaging memory.
      std::string room(fixedCapacity(decimals) + 16, '#');
      const std::size_t length = formatFixed(room.data(), v, decimals);
      ASSERT_LE(length, fixedCapacity(decimals));
      EXPECT_EQ(room[fixedCapacity(decimals)], '#');
      char reference[2000];
      std::snprintf(reference, sizeof reference, "%.*f", decimals, v);  // no ties among these values
      EXPECT_EQ(room.substr(0, length), reference) << v << " at " << decimals;
    }
  }
  // Beyond MaxExactDecimals the text is filled with zeros. The size is "0." plus one character for
  // each decimal asked for.
  const std::string padded = fixedText(0.5, MaxExactDecimals + 20);
  EXPECT_EQ(padded.size(), 2u + MaxExactDecimals + 20);
  EXPECT_EQ(padded.substr(0, 3), "0.5");
  EXPECT_EQ(padded.find_first_not_of('0', 3), std::string::npos);
}

// The exact expansion printed by glibc (a double with k fraction bits has exactly
// k decimals), rounded half away from zero by hand.
std::string referenceFixed(double value, int decimals) {
  // Doubles the value until it is whole, which counts its fraction bits: 0.375 * 8 = 3 gives 3.
  // The value must be finite, since NaN is unequal to itself and the loop would not end.
  int fractionBits = 0;
  while (std::ldexp(value, fractionBits) != std::trunc(std::ldexp(value, fractionBits))) ++fractionBits;
  // Room for a sign, 309 whole digits, the point, the decimals of the smallest double and the end
  // mark. It is static, so calls share it and must not overlap.
  static char exact[1 + 309 + 1 + 1100 + 1];
  // One decimal more than the value has or the caller wants: printf then has nothing to round, and
  // the digit after the cut exists. 0.375 at 2 decimals prints as 0.3750; the digit after 0.37 is
  // 5, so the result is 0.38.
  std::snprintf(exact, sizeof exact, "%.*f", std::max(fractionBits, decimals) + 1, value);
  std::string text(exact);
  const std::size_t point = text.find('.');
  const bool up = text[point + 1 + decimals] >= '5';
  // With no decimals the point goes too.
  text.resize(decimals == 0 ? point : point + 1 + decimals);
  if (up) {
    std::size_t i = text.size();
    // Carries leftwards past the point and sign. 9.96 at 1 decimal is cut to 9.9 with a 6 after
    // it: both nines become 0, and as no digit is left a 1 is put in front, giving 10.0.
    while (i-- > 0) {
      if (text[i] == '.' || text[i] == '-') continue;
      if (text[i] != '9') {
        ++text[i];
        break;
      }
      text[i] = '0';
      if (i == 0 || text[i - 1] == '-') text.insert(text.begin() + static_cast<std::ptrdiff_t>(i), '1');
    }
  }
  return text;
}

// Values at the edges of the short-fraction path: rounding that carries into the
// whole part, and fractions of exactly 1 and 50 bits.
TEST(FormatFixed, ShortFractionEdgesMatchTheExactReference) {
  // The numerators given to ldexp are odd, so the shift is the exact count of fraction bits: 50
  // twice, 51 just past that edge, and 1, which is a tie at no decimals.
  const double values[] = {9.99996,  99.99995, 4.0,       4.00005,          1048575.99999, -7.99999,
                           0.99995,  3.99995,  2.5,       -4.5,             445.12345,     1e15 + 0.5,
                           std::ldexp(double((std::uint64_t{1} << 52) + 1), -50),
                           std::ldexp(double((std::uint64_t{1} << 53) - 1), -50),
                           std::ldexp(double((std::uint64_t{1} << 53) - 1), -51),
                           std::ldexp(double((std::uint64_t{1} << 53) - 1), -1)};
  for (double v : values) {
    for (int d = 0; d <= 5; ++d) EXPECT_EQ(fixedText(v, d), referenceFixed(v, d)) << std::hexfloat << v << " at " << d;
  }
}

TEST(FormatFixed, MatchesTheExactReferenceOnRandomValues) {
  // The fixed seed makes a failure repeatable with the same library.
  std::mt19937_64 random(20091108);
  std::uniform_real_distribution<double> magnitude(-40.0, 40.0);
  std::uniform_int_distribution<int> precision(0, 12);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    double v;
    switch (i % 4) {
      case 0:
        v = std::pow(10.0, magnitude(random));
        break;  // tiny to huge, any mantissa
      case 1:
        // The shift leaves 53 random bits, which a double holds exactly, so the cast does not
        // round.
        v = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 70));
        break;
      case 2: {  // a tie at some precision: odd / 2^(d + 1)
        const int d = static_cast<int>(random() % 41);
        // Setting the lowest bit makes the numerator odd, so the value has exactly d + 1 decimals
        // and the last is a 5. For d = 1, 5 / 4 = 1.25 is a tie at one decimal.
        v = std::ldexp(static_cast<double>((random() >> 40) | 1), -(d + 1));
        break;
      }
      default:
        v = static_cast<float>(std::pow(10.0, magnitude(random) / 8.0));
        break;  // widened intensities
    }
    if (random() & 1) v = -v;
    for (int d = 0; d <= 12; ++d) {
      ASSERT_EQ(fixedText(v, d), referenceFixed(v, d)) << std::hexfloat << v << " at " << d;
      ++checked;
    }
    for (int d : {17, 19, 20, 24, 40}) {  // the last precisions of the integer path and the first beyond it
      ASSERT_EQ(fixedText(v, d), referenceFixed(v, d)) << std::hexfloat << v << " at " << d;
    }
  }
  // Counts the checks of the first inner loop only, 13 precisions for each value, so a loop cut
  // short by a later change is noticed.
  EXPECT_EQ(checked, 20000 * 13);
}

// The compile-time precisions of the peak lines take fractions longer than the
// general short path at fewer decimals (up to 60 bits at one decimal): fractions
// on either side of each precision's limit, ties, zeros and the values formatFixed
// hands on must all give the exact reference.
template <int D>
void expectFixedAtMatches(double v) {
  // The room is exactly the promised capacity and no end mark is expected: the string is built
  // from the returned length, after the call has filled the room.
  char room[fixedCapacity(D)];
  const std::string text(room, formatFixedAt<D>(room, v));
  if (std::isfinite(v)) {
    EXPECT_EQ(text, referenceFixed(v, D)) << std::hexfloat << v << " at " << D;
  } else {
    // referenceFixed needs a finite value with a point in its text, so infinities and NaN are
    // compared with fixedText, whose results for them are pinned as literals above.
    EXPECT_EQ(text, fixedText(v, D)) << v << " at " << D;
  }
}

TEST(FormatFixed, CompileTimePrecisionsMatchTheExactReference) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.05,
                                0.25,
                                -0.95,
                                9.99996,
                                4.00005,
                                2.5,
                                0.99995,
                                1e15 + 0.5,
                                3e19,
                                1e-320,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(20270102);
  for (int shift = 44; shift <= 66; ++shift) {
    for (int i = 0; i < 40; ++i) {
      // 52 random bits under a set top bit give a full 53-bit mantissa. As the shift goes from 44
      // to 66 the values fall from between 256 and 512 to below 2^-13, with up to 66 fraction
      // bits.
      const std::uint64_t mantissa = (random() >> 12) | (std::uint64_t{1} << 52);
      values.push_back(std::ldexp(static_cast<double>(mantissa), -shift));
    }
    values.push_back(std::ldexp(static_cast<double>((std::uint64_t{1} << 53) - 1), -shift));
  }
  for (int d = 0; d <= FixedAtDecimals + 1; ++d) {  // ties at each precision
    for (int i = 0; i < 40; ++i)
      values.push_back(std::ldexp(static_cast<double>((random() >> 40) | 1), -(d + 1)));
  }
  // 24 random bits fit a float's mantissa, so the cast keeps them all; the values stay below 16.
  for (int i = 0; i < 2000; ++i)
    values.push_back(static_cast<float>(std::ldexp(static_cast<double>(random() >> 40), -20)));
  for (double v : values) {
    // Each value is tried with both signs, as the rounding must mirror around zero.
    for (double signed_v : {v, -v}) {
      // The precision is a template argument and cannot come from a loop, so each one tested needs
      // its own line.
      expectFixedAtMatches<0>(signed_v);
      expectFixedAtMatches<1>(signed_v);
      expectFixedAtMatches<2>(signed_v);
      expectFixedAtMatches<3>(signed_v);
      expectFixedAtMatches<4>(signed_v);
    }
  }
}

}  // namespace
}  // namespace quillon
