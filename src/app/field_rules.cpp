// Reading and showing the dialog's integer and number fields, independent of the locale.
#include "app/field_rules.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

namespace quillon {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text after leading blanks and a '+' sign (a '-' is left for from_chars);
// empty when no digit (or, for numbers, point and digit) follows the sign.
std::string_view numberStart(std::string_view text, bool allowPoint) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  std::size_t digit = i;
  if (digit < text.size() && (text[digit] == '+' || text[digit] == '-')) ++digit;
  if (allowPoint && digit < text.size() && text[digit] == '.') ++digit;
  if (digit >= text.size() || !isDigit(text[digit])) return {};
  if (text[i] == '+') ++i;
  return text.substr(i);
}

// Whether an out-of-range decimal text is too large (else it is too small):
// the position of its first significant digit plus its exponent.
bool overflows(std::string_view text) {
  std::size_t i = (text[0] == '-') ? 1 : 0;
  long long magnitude = 0;
  bool seenPoint = false;
  bool significant = false;
  for (; i < text.size() && (isDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      seenPoint = true;
    } else if (text[i] != '0' || significant) {
      significant = true;
      if (!seenPoint) ++magnitude;
    } else if (seenPoint) {
      --magnitude;
    }
  }
  long long exponent = 0;
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  }
  return magnitude + exponent > 0;
}

template <typename T>
std::string boundText(T value) {
  if constexpr (std::is_same_v<T, double>) {
    return showNumber(value);
  } else {
    return std::to_string(value);
  }
}

template <typename T>
FieldRead rangeCheck(T value, T low, T high, const char* kind) {
  if (value >= low && value <= high) return {};
  return {false,
          std::string("Enter ") + kind + " between " + boundText(low) + " and " + boundText(high) + "."};
}

}  // namespace

std::optional<std::int32_t> leadingInteger(std::string_view text) {
  const std::string_view start = numberStart(text, false);
  if (start.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto result = std::from_chars(start.data(), start.data() + start.size(), value);
  if (result.ec == std::errc::result_out_of_range) {  // saturates, as strtol does
    return start[0] == '-' ? std::numeric_limits<std::int32_t>::min()
                           : std::numeric_limits<std::int32_t>::max();
  }
  return value;
}

std::optional<double> leadingNumber(std::string_view text) {
  const std::string_view start = numberStart(text, true);
  if (start.empty()) return std::nullopt;
  double value = 0.0;
  const auto result =
      std::from_chars(start.data(), start.data() + start.size(), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    if (overflows(start)) return std::nullopt;  // no finite number: setting it would poison every range
    return start[0] == '-' ? -0.0 : 0.0;
  }
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

FieldRead readIntegerField(std::string_view text, std::int32_t& value, std::optional<IntRange> range) {
  const std::optional<std::int32_t> read = leadingInteger(text);
  if (!read) return {false, "Enter an integer."};
  value = *read;
  if (!range) return {};
  return rangeCheck(value, range->low, range->high, "an integer");
}

FieldRead readNumberField(std::string_view text, double& value, std::optional<NumberRange> range) {
  const std::optional<double> read = leadingNumber(text);
  if (!read) return {false, "Enter a number."};
  value = *read;
  if (!range) return {};
  return rangeCheck(value, range->low, range->high, "a number");
}

std::string showNumber(double value) {
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

}  // namespace quillon
