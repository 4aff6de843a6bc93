/*
 * One pass over the bytes turns control characters into visible escapes and copies everything else
 * unchanged, so other UTF-8 text survives.
 */
#include "base/printable.h"

namespace quillon {

std::string printable(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Were char signed, bytes from 0x80 up would compare below 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += Hex[c >> 4];
      out += Hex[c & 15];
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      const auto code = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += Hex[code >> 4];
      out += Hex[code & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace quillon
