#include "base/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace quillon {
namespace {

constexpr std::uint8_t Bad = 0xFF;

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = Bad;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr std::array<std::uint8_t, 256> Table = makeTable();

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// For each place in a quad, every character's six bits already where they fall
// in the quad's three bytes as those lie in memory, so that a quad is four
// look-ups, three ors and one 32-bit store. A character outside the alphabet
// sets the top bit of the fourth byte, which the next quad overwrites.
struct QuadTables {
  std::uint32_t place[4][256];
  constexpr QuadTables() : place() {
    for (int at = 0; at < 4; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::uint32_t bytes[4] = {0, 0, 0, 0};
        if (Table[static_cast<std::size_t>(c)] == Bad) {
          bytes[3] = 0x80;
        } else {
          const std::uint32_t bits = std::uint32_t{Table[static_cast<std::size_t>(c)]} << (18 - 6 * at);
          bytes[0] = (bits >> 16) & 0xFF;
          bytes[1] = (bits >> 8) & 0xFF;
          bytes[2] = bits & 0xFF;
        }
        place[at][c] = std::endian::native == std::endian::little
                           ? bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24
                           : bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
      }
    }
  }
};
constexpr QuadTables Quads;
constexpr std::uint32_t QuadBad = std::endian::native == std::endian::little ? 0x80000000u : 0x80u;

// Whole quads without padding, into `out` with one byte to spare after them:
// a single validity test at the end instead of a branch per character.
bool decodeQuads(const unsigned char* in, std::size_t quads, std::uint8_t* out) {
  std::uint32_t bad = 0;
  for (std::size_t q = 0; q < quads; ++q, in += 4, out += 3) {
    const std::uint32_t v = Quads.place[0][in[0]] | Quads.place[1][in[1]] | Quads.place[2][in[2]] |
                            Quads.place[3][in[3]];
    bad |= v;
    std::memcpy(out, &v, 4);
  }
  return (bad & QuadBad) == 0;
}

// Decodes text that holds no blanks; padding only at the end.
std::size_t decodeCompact(std::string_view text, std::vector<std::uint8_t>& out) {
  std::size_t n = text.size();
  std::size_t pad = 0;
  while (pad < 2 && n > 0 && text[n - 1] == '=') --n, ++pad;
  if ((n + pad) % 4 != 0 && pad != 0) return Base64Invalid;
  if (n % 4 == 1) return Base64Invalid;
  std::size_t quads = n / 4, tail = n % 4;
  std::size_t size = quads * 3 + (tail ? tail - 1 : 0);
  if (out.size() < size + 3) out.resize(size + 3);
  auto* in = reinterpret_cast<const unsigned char*>(text.data());
  if (!decodeQuads(in, quads, out.data())) return Base64Invalid;
  if (tail) {
    unsigned char last[4] = {'A', 'A', 'A', 'A'};
    for (std::size_t i = 0; i < tail; ++i) last[i] = in[quads * 4 + i];
    if (!decodeQuads(last, 1, out.data() + quads * 3)) return Base64Invalid;
  }
  return size;
}

}  // namespace

std::size_t decodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  std::size_t size = decodeCompact(text, out);
  if (size != Base64Invalid || text.find_first_of(" \t\r\n") == std::string_view::npos) return size;
  std::string compact;  // rare: wrapped base64 text
  compact.reserve(text.size());
  for (char c : text)
    if (!isBlank(c)) compact.push_back(c);
  return decodeCompact(compact, out);
}

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: two lookups for three bytes.
struct PairTable {
  char pairs[4096][2];
  constexpr PairTable() : pairs() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = Alphabet[i >> 6];
      pairs[i][1] = Alphabet[i & 63];
    }
  }
};
constexpr PairTable Pairs;

}  // namespace

std::size_t encodeBase64(const std::uint8_t* in, std::size_t size, char* out) {
  char* p = out;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3, p += 4) {
    const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
    std::memcpy(p, Pairs.pairs[v >> 12], 2);
    std::memcpy(p + 2, Pairs.pairs[v & 4095], 2);
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (two ? std::uint32_t(in[i + 1]) << 8 : 0);
    p[0] = Alphabet[v >> 18];
    p[1] = Alphabet[(v >> 12) & 63];
    p[2] = two ? Alphabet[(v >> 6) & 63] : '=';
    p[3] = '=';
    p += 4;
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace quillon
