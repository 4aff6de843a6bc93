/*
 * Turns the text typed for the bin width, a decimal or a fraction such as 1/20, into a width and
 * checks that whole bins fill one unit. applyBinSize trims and parses the text, hands the width to
 * binsPerUnit and words the result for the display. binsPerUnit rounds the quotient to a count and
 * measures what that count leaves over. No state is kept between calls.
 */
#include "matrix/bin_size.h"

#include <cmath>
#include <limits>

#include "base/text_number.h"
#include "spectra/number_format.h"

namespace quillon {

namespace {

constexpr double DivisionTolerance = 1e-8;
constexpr double Unit = 1.0;

std::string_view trimmed(std::string_view t) {
  const char* blanks = " \t\r\n\f\v";
  const auto first = t.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return t.substr(first, t.find_last_not_of(blanks) - first + 1);
}

// The decimal number at the start of t (leading blanks skipped), 0 when there is none.
double numberAtStart(std::string_view t) { return leadingDecimal(t).value_or(0.0); }

// printf("%W.Pf") with the program's own locale-free rounding.
std::string fixedField(double value, int width, int precision) {
  std::string text = fixedText(value, precision);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

}  // namespace

double roundHalfUp(double x) {
  const double fraction = x - std::trunc(x);
  return fraction >= 0.5 ? std::ceil(x) : std::floor(x);
}

std::int32_t binsPerUnit(double b, double u, double& remainder) {
  const double quotient = roundHalfUp(u / b);
  // Tested before the cast, because converting NaN, infinity or too large a double to int32 is
  // undefined. With b = 0 and u = 1 the quotient is infinite and the call ends here.
  if (!std::isfinite(quotient) || std::fabs(quotient) > std::numeric_limits<std::int32_t>::max()) {
    remainder = std::fabs(u);
    return -1;
  }
  const auto k = static_cast<std::int32_t>(quotient);
  remainder = std::fabs(b * k - u);
  return remainder <= DivisionTolerance ? k : -1;
}

std::int32_t binsPerUnit(double b, double u) {
  double remainder = 0.0;
  return binsPerUnit(b, u, remainder);
}

BinSizeOutcome applyBinSize(std::string_view binSizeText, double currentBinSize) {
  BinSizeOutcome outcome;
  const std::string_view t = trimmed(binSizeText);
  double b = numberAtStart(t);
  const auto slash = t.find('/');
  if (slash != std::string_view::npos && slash > 0) {
    const double n = numberAtStart(t.substr(0, slash));
    const double d = numberAtStart(t.substr(slash + 1));
    if (n == 0.0 || d == 0.0) {
      outcome.binSize = currentBinSize;
      outcome.message = InvalidBinSizeText;
      return outcome;
    }
    // "1/20" gives n = 1, d = 20 and b = 0.05, which makes 20 bins.
    b = n / d;
  }
  double remainder = 0.0;
  outcome.binsPerUnit = binsPerUnit(b, Unit, remainder);
  outcome.binSize = b;
  outcome.binSizeField = fixedField(b, 5, 5);
  // A width that does not divide the unit is still returned in binSize: 0.3 gives k = 3, remainder
  // 0.1 and ok = false.
  outcome.ok = outcome.binsPerUnit >= 0;
  outcome.message = outcome.ok ? "bin_size changed to " + outcome.binSizeField
                               : "Error with bin size: must divide evenly into basis of " +
                                     fixedField(Unit, 5, 5) + "\nremainder of division is " +
                                     fixedField(remainder, 10, 10);
  return outcome;
}

}  // namespace quillon
