#pragma once
// Base64 decoding into a reused buffer.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillon::raw {

inline constexpr std::size_t Base64Invalid = static_cast<std::size_t>(-1);

// Decodes `text` (standard alphabet, '=' padding, blanks and line breaks
// tolerated) into `out`, which only grows. Returns the decoded byte count, or
// Base64Invalid when the text holds another character or a bad length.
std::size_t decodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace quillon::raw
