/*
 * Reads numbers from text on top of std::from_chars. decimalPrefix checks the start, scans and
 * classes the range; the floating-point readers add their own choice of blanks, of text allowed
 * after the number and of the result when a double cannot hold it. leadingInteger scans
 * separately, so that it can saturate.
 */
#include "base/text_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quillon {
namespace {

constexpr std::string_view XmlBlanks = " \t\n\r";
constexpr std::string_view CBlanks = " \t\n\v\f\r";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Text of nothing but blanks becomes an empty view, which signLength rejects.
std::string_view skipBlanks(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Characters of the sign at the front (0 or 1) when digits, or a point and a
// digit, follow it; npos when no number starts here.
std::size_t signLength(std::string_view text, bool allowPoint) {
  const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  std::size_t digit = sign;
  if (allowPoint && digit < text.size() && text[digit] == '.') ++digit;
  // Requiring a digit keeps out "inf" and "nan", which from_chars would accept. "-.5" gives 1,
  // ".5" gives 0 and "-." gives npos.
  return digit < text.size() && isDigit(text[digit]) ? sign : std::string_view::npos;
}

// Whether a decimal text beyond the double range is too large (else too small):
// the place of its first significant digit plus its exponent.
bool overflows(std::string_view number) {
  // The text must not be empty; decimalPrefix calls this only after signLength has found a digit.
  std::size_t i = number[0] == '-' ? 1 : 0;
  long long magnitude = 0;
  bool seenPoint = false;
  bool significant = false;
  for (; i < number.size() && (isDigit(number[i]) || number[i] == '.'); ++i) {
    if (number[i] == '.') {
      seenPoint = true;
    } else if (number[i] != '0' || significant) {
      significant = true;
      if (!seenPoint) ++magnitude;
    } else if (seenPoint) {
      // Zeros between the point and the first significant digit lower the place: "0.001e-400"
      // counts -2, and -2 - 400 is below 0, so too small. "123e400" counts 3 + 400, so too large.
      --magnitude;
    }
  }
  long long exponent = 0;
  if (i + 1 < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    // from_chars rejects a leading '+', so it is stepped over.
    std::from_chars(number.data() + i + 1 + (number[i + 1] == '+' ? 1 : 0), number.data() + number.size(), exponent);
  }
  return magnitude + exponent > 0;
}

}  // namespace

std::optional<DecimalPrefix> decimalPrefix(std::string_view text) {
  const std::size_t sign = signLength(text, true);
  if (sign == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(text[0] == '+' ? 1 : 0);  // from_chars takes '-' only
  DecimalPrefix out;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out.value, std::chars_format::general);
  // Measured from text, not body, so that a skipped '+' counts: "+5" has length 2. parseNumber
  // relies on this when it compares with the whole size.
  out.length = static_cast<std::size_t>(end - text.data());
  if (ec == std::errc::result_out_of_range) {
    out.range = overflows(body) ? DecimalPrefix::TooLarge : DecimalPrefix::TooSmall;
    // from_chars leaves the value untouched when out of range, so it is set here: "-1e-400" gives
    // -0.0.
    out.value = out.range == DecimalPrefix::TooSmall && body[0] == '-' ? -0.0 : 0.0;
  }
  return out;
}

double leadingNumber(std::string_view text) {
  const std::optional<DecimalPrefix> number = decimalPrefix(skipBlanks(text, XmlBlanks));
  return number && number->range == DecimalPrefix::Fits ? number->value : 0.0;
}

double numberInSpan(std::string_view text, std::size_t start, std::size_t end) {
  // An end beyond the text needs no check, since substr cuts the count to what is there.
  if (end == std::string_view::npos || start >= text.size() || end <= start) return 0.0;
  return leadingNumber(text.substr(start, end - start));
}

std::optional<double> parseNumber(std::string_view text) {
  text = skipBlanks(text, XmlBlanks);
  while (!text.empty() && XmlBlanks.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  const std::optional<DecimalPrefix> number = decimalPrefix(text);
  // Anything left over refuses the text: "12abc" has a prefix of 3 characters out of 5.
  if (!number || number->length != text.size()) return std::nullopt;
  return number->range == DecimalPrefix::Fits ? number->value : 0.0;
}

std::optional<double> leadingDecimal(std::string_view text) {
  const std::optional<DecimalPrefix> number = decimalPrefix(skipBlanks(text, CBlanks));
  // Too small reads as 0; too large is no finite number, and setting it would poison every range.
  if (!number || number->range == DecimalPrefix::TooLarge) return std::nullopt;
  return number->value;
}

std::optional<std::int32_t> leadingInteger(std::string_view text) {
  text = skipBlanks(text, CBlanks);
  const std::size_t sign = signLength(text, false);
  if (sign == std::string_view::npos) return std::nullopt;
  // The digit signLength found follows the sign directly, so "+-5" cannot arrive here as "-5".
  const std::string_view body = text.substr(text[0] == '+' ? 1 : 0);
  std::int32_t value = 0;
  if (std::from_chars(body.data(), body.data() + body.size(), value).ec == std::errc::result_out_of_range) {
    // The sign picks the limit: "-3000000000" gives -2147483648.
    return body[0] == '-' ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
  }
  // Scanning stops at the first character that is no digit, so "3.9" gives 3.
  return value;
}

std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t least, std::int64_t most) {
  const std::optional<double> value = parseNumber(text);
  // Compared as doubles before any conversion: 3e9 must not reach an int.
  if (!value || *value != std::floor(*value) || *value < static_cast<double>(least) ||
      *value > static_cast<double>(most))
    return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

}  // namespace quillon
