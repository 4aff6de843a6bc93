#pragma once
// Base64 decoding into a reused buffer, and encoding.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillon {

inline constexpr std::size_t Base64Invalid = static_cast<std::size_t>(-1);

// Decodes `text` (standard alphabet, '=' padding, blanks and line breaks
// tolerated) into `out`, which only grows. Returns the decoded byte count, or
// Base64Invalid when the text holds another character or a bad length.
std::size_t decodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

// Room encodeBase64 needs for `bytes` bytes.
constexpr std::size_t base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }
// Writes `bytes` as standard base64 with '=' padding and no line breaks into
// `out` (base64Length(size) characters) and returns the length.
std::size_t encodeBase64(const std::uint8_t* bytes, std::size_t size, char* out);

}  // namespace quillon
