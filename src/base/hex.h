#pragma once
// Bytes as lower-case hexadecimal text, as checksums are written.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

inline std::string hexText(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += Digits[bytes[i] >> 4];
    text += Digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace quillon
