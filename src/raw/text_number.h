#pragma once
// Locale-independent reading of decimal numbers from filter lines and XML text.
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillon::raw {

// The longest prefix of `text` (after leading blanks) that reads as a decimal
// floating-point number, exponent forms included; 0 when there is none.
double leadingNumber(std::string_view text);

// leadingNumber of text[start, end); 0 when the span is empty, reversed or
// starts beyond the text (end may be npos, which reads as "no end found" -> 0).
double numberInSpan(std::string_view text, std::size_t start, std::size_t end);

// The whole of `text` (surrounding blanks allowed) as a number, or nothing.
std::optional<double> parseNumber(std::string_view text);

}  // namespace quillon::raw
