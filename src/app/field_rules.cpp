// Reading and showing the dialog's integer and number fields, independent of the locale.
#include "app/field_rules.h"

#include <charconv>
#include <type_traits>

#include "base/text_number.h"

namespace quillon {
namespace {

// Doubles go through showNumber because std::to_string would print six decimals: 0.5 would read
// "0.500000".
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
  // Both bounds are allowed values. A NaN fails both comparisons and so gets the message.
  if (value >= low && value <= high) return {};
  return {false,
          std::string("Enter ") + kind + " between " + boundText(low) + " and " + boundText(high) + "."};
}

}  // namespace

FieldRead readIntegerField(std::string_view text, std::int32_t& value, std::optional<IntRange> range) {
  const std::optional<std::int32_t> read = leadingInteger(text);
  if (!read) return {false, "Enter an integer."};
  // Stored before the check: with the range 0 to 8, "9" returns the message and still leaves 9 in
  // `value`.
  value = *read;
  if (!range) return {};
  return rangeCheck(value, range->low, range->high, "an integer");
}

FieldRead readNumberField(std::string_view text, double& value, std::optional<NumberRange> range) {
  const std::optional<double> read = leadingDecimal(text);
  if (!read) return {false, "Enter a number."};
  value = *read;
  if (!range) return {};
  return rangeCheck(value, range->low, range->high, "a number");
}

std::string showNumber(double value) {
  char text[40];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 shows as "0.3". to_chars writes no terminating
  // null, so the string ends at result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

}  // namespace quillon
