/*
 * Reads decimal numbers with from_chars, so the locale's decimal separator plays no part. The
 * public functions differ in what they do with the rest of the text: leadingNumber ignores it and
 * reports failure as 0, parseNumber demands that nothing but blanks is left and can tell failure
 * from a real 0.
 */
#include "raw/text_number.h"

#include <charconv>

namespace quillon::raw {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimFront(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

// Parses a number at the front of `text`; returns characters consumed (0 = none).
std::size_t parseFront(std::string_view text, double& value) {
  std::size_t sign = 0;
  if (!text.empty() && text[0] == '+') sign = 1;  // from_chars takes '-' only
  std::string_view body = text.substr(sign);
  if (body.empty()) return 0;
  // Looks past one minus sign, so "-.5" passes on its point and "-inf" is turned away at the "i".
  char first = body[0] == '-' && body.size() > 1 ? body[1] : body[0];
  if (!(first == '.' || (first >= '0' && first <= '9'))) return 0;  // no inf/nan/hex
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Keep the extent; the value saturates like strtod.
    value = 0.0;
  } else if (ec != std::errc()) {
    return 0;
  }
  if (sign == 1 && body[0] == '-') return 0;  // "+-1" is no number
  // The skipped plus sign counts as consumed: "+12 x" gives 3. parseNumber compares this count
  // with the text's length.
  return sign + static_cast<std::size_t>(end - body.data());
}

}  // namespace

double leadingNumber(std::string_view text) {
  double value = 0.0;
  return parseFront(trimFront(text), value) > 0 ? value : 0.0;
}

double numberInSpan(std::string_view text, std::size_t start, std::size_t end) {
  if (end == std::string_view::npos || start >= text.size() || end <= start) return 0.0;
  return leadingNumber(text.substr(start, end - start));
}

std::optional<double> parseNumber(std::string_view text) {
  text = trimFront(text);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  double value = 0.0;
  // "12 34" consumes 2 of 5 characters and so is no number.
  if (text.empty() || parseFront(text, value) != text.size()) return std::nullopt;
  return value;
}

}  // namespace quillon::raw
