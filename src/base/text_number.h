#pragma once
// Decimal numbers read from text, independent of the locale: one scanner on
// std::from_chars and the rules that use it. Numbers written out belong to the
// spectrum formatter, not here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

// One decimal number at the very start of a text.
struct DecimalPrefix {
  enum Range { Fits, TooSmall, TooLarge };
  double value = 0.0;      // 0 with the sign of the text when too small, 0 when too large
  std::size_t length = 0;  // characters it spans
  Range range = Fits;      // whether a double holds it
};

// The longest prefix of `text` that reads as a decimal floating-point number: an
// optional sign, digits with at most one point and at least one digit, an
// optional exponent. Blanks, "inf", "nan" and hexadecimal forms are no number.
std::optional<DecimalPrefix> decimalPrefix(std::string_view text);

// Filter lines, XML text and RAW trailer values. Blanks are XML white space.

// The number at the start of `text` after leading blanks; 0 when there is none
// or it does not fit a double.
double leadingNumber(std::string_view text);
// leadingNumber of text[start, end); 0 when the span is empty, reversed or
// starts beyond the text (end may be npos, which reads as "no end found" -> 0).
double numberInSpan(std::string_view text, std::size_t start, std::size_t end);
// The whole of `text` (surrounding blanks allowed) as a number, or nothing.
std::optional<double> parseNumber(std::string_view text);

// Text the user typed (dialog fields, command-line values, the bin size), read as
// the C library's decimal conversions read it: leading C white space, then the
// number; what follows it is ignored.

// Nothing when there is no number or it is too large to be finite.
std::optional<double> leadingDecimal(std::string_view text);
// Optional sign and digits; a value beyond 32 bits saturates. Nothing without digits.
std::optional<std::int32_t> leadingInteger(std::string_view text);

// `text` as a whole number within [least, most] ("3", "3.0", "3e2"), or nothing
// when it is no number, not whole, or out of that range (bounds within 2^53).
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t least, std::int64_t most);

}  // namespace quillon
