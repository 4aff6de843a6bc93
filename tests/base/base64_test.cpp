/*
 * Checks the Base64 decoder against fixed texts and malformed input, then the encoder against
 * known pairs and against the decoder. Both report a length: the decoder's says how many bytes of
 * the reused output vector count, the encoder's how much of a buffer sized by base64Length was
 * filled.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {
namespace {

TEST(Base64, DecodesAndRejects) {
  std::vector<std::uint8_t> out;
  // Takes only a valid count; Base64Invalid would run past the vector, so rejected texts compare
  // the result directly.
  auto text = [&](std::size_t n) { return std::string(out.begin(), out.begin() + static_cast<long>(n)); };
  EXPECT_EQ(text(decodeBase64("TWFu", out)), "Man");
  EXPECT_EQ(text(decodeBase64("TWE=", out)), "Ma");
  EXPECT_EQ(text(decodeBase64("TQ==", out)), "M");
  EXPECT_EQ(text(decodeBase64("TW\nFu\r\n TQ==", out)), "ManM");
  EXPECT_EQ(decodeBase64("", out), 0u);
  EXPECT_EQ(text(decodeBase64("TWE", out)), "Ma");  // unpadded text is accepted
  // In turn: 6 bits are too few for a byte, a lone character follows a full quad, data follows
  // padding, a character is foreign, padding is too long, and padding comes first.
  for (const char* bad : {"T", "TWFuT", "TW=u", "TW*u", "TQ===", "=TWF"}) EXPECT_EQ(decodeBase64(bad, out), Base64Invalid) << bad;
  // Every byte outside the alphabet, at each place of a whole quad and of a last one.
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The counter is an int because a char can't reach 256. Byte 0 is tested too, since the views
  // exclude their terminator.
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    if (alphabet.find(byte) != std::string_view::npos || byte == '=' || std::string_view(" \t\r\n").find(byte) != std::string_view::npos) continue;
    for (std::size_t at = 0; at < 8; ++at) {
      std::string text = "TWFuTWFu";
      text[at] = byte;
      EXPECT_EQ(decodeBase64(text, out), Base64Invalid) << c << " at " << at;
    }
  }
}

// Every length's padding and every byte value, read back by the decoder.
TEST(Base64, EncodesWhatTheDecoderReadsBack) {
  const std::pair<const char*, const char*> known[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"},
                                                       {"\xff\xfe\xfd", "//79"}};
  for (const auto& [bytes, text] : known) {
    const std::string in(bytes);
    // The filler is outside the alphabet, so a position the encoder skipped would show.
    std::string out(base64Length(in.size()), '?');
    out.resize(encodeBase64(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), out.data()));
    EXPECT_EQ(out, text);
  }
  std::vector<std::uint8_t> bytes, back;
  for (std::size_t n = 0; n < 300; ++n) {
    // 37 is odd, so the first 256 steps give each byte value once, modulo 256: n = 7 gives 270,
    // stored as 14.
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
    std::string text(base64Length(bytes.size()), '?');
    ASSERT_EQ(encodeBase64(bytes.data(), bytes.size(), text.data()), text.size());
    ASSERT_EQ(decodeBase64(text, back), bytes.size()) << n;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin())) << n;
  }
}

}  // namespace
}  // namespace quillon
