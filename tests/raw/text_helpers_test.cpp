#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "raw/base64.h"
#include "raw/byte_source.h"
#include "raw/filter_compose.h"
#include "raw/filter_line.h"
#include "raw/text_number.h"
#include "raw/xml_text.h"

namespace quillon {

using namespace quillon::raw;
namespace {

TEST(TextNumber, LongestDecimalPrefixAfterBlanks) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"500.25@cid35.00", 500.25}, {"  810.79 [", 810.79}, {"1.5e2x", 150.0}, {"1e", 1.0},   {"+7", 7.0},
      {"-2.5", -2.5},              {".5", 0.5},            {"x1", 0.0},       {"", 0.0},     {"inf", 0.0},
      {"nan", 0.0},                {"0x10", 0.0},          {"+-1", 0.0},      {"-", 0.0},    {"12,5", 12.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
  EXPECT_EQ(numberInSpan("ab 12.5 cd", 2, 7), 12.5);
  EXPECT_EQ(numberInSpan("ab 12.5 cd", 2, 5), 12.0);  // the span ends the number
  EXPECT_EQ(numberInSpan("ab 12.5 cd", 7, 2), 0.0);
  EXPECT_EQ(numberInSpan("ab", 5, 9), 0.0);
  EXPECT_EQ(parseNumber(" 3.25 "), 3.25);
  EXPECT_FALSE(parseNumber("3.25x"));
  EXPECT_FALSE(parseNumber(""));
}

// One scanner serves every rule; the rules differ only in their blanks and in
// what a missing or out-of-range number reads as.
TEST(TextNumber, EveryRuleReadsTheSamePrefix) {
  struct Case {
    const char* text;
    std::optional<double> reader;   // leadingNumber: 0 for none or out of range
    std::optional<double> decimal;  // leadingDecimal: nothing for none or too large
  } cases[] = {
      {"450.5abc", 450.5, 450.5}, {"\t-.5", -0.5, -0.5}, {"1e400", 0.0, {}},  {"-1e400", 0.0, {}},
      {"1e-400", 0.0, 0.0},       {"inf", 0.0, {}},       {"nan", 0.0, {}},   {"\f7", 0.0, 7.0},
      {"+-1", 0.0, {}},           {"0x1p-1", 0.0, 0.0},   {".", 0.0, {}},     {"5.", 5.0, 5.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leadingNumber(c.text), c.reader) << c.text;
    EXPECT_EQ(leadingDecimal(c.text), c.decimal) << c.text;
  }
  EXPECT_TRUE(std::signbit(*leadingDecimal("-1e-400")));
  EXPECT_FALSE(std::signbit(leadingNumber("-1e-400")));
  EXPECT_TRUE(std::signbit(leadingNumber("-0")));
  const auto big = decimalPrefix("0.00000000001e999x");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->range, DecimalPrefix::TooLarge);
  EXPECT_EQ(big->length, 17u);
  EXPECT_EQ(decimalPrefix(std::string("0.") + std::string(400, '0') + "1")->range, DecimalPrefix::TooSmall);
  EXPECT_FALSE(decimalPrefix(" 1"));
}

TEST(Base64, DecodesAndRejects) {
  std::vector<std::uint8_t> out;
  auto text = [&](std::size_t n) { return std::string(out.begin(), out.begin() + static_cast<long>(n)); };
  EXPECT_EQ(text(decodeBase64("TWFu", out)), "Man");
  EXPECT_EQ(text(decodeBase64("TWE=", out)), "Ma");
  EXPECT_EQ(text(decodeBase64("TQ==", out)), "M");
  EXPECT_EQ(text(decodeBase64("TW\nFu\r\n TQ==", out)), "ManM");
  EXPECT_EQ(decodeBase64("", out), 0u);
  EXPECT_EQ(text(decodeBase64("TWE", out)), "Ma");  // unpadded text is accepted
  for (const char* bad : {"T", "TWFuT", "TW=u", "TW*u", "TQ===", "=TWF"}) EXPECT_EQ(decodeBase64(bad, out), Base64Invalid) << bad;
  // Every byte outside the alphabet, at each place of a whole quad and of a last one.
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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
    std::string out(base64Length(in.size()), '?');
    out.resize(encodeBase64(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), out.data()));
    EXPECT_EQ(out, text);
  }
  std::vector<std::uint8_t> bytes, back;
  for (std::size_t n = 0; n < 300; ++n) {
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
    std::string text(base64Length(bytes.size()), '?');
    ASSERT_EQ(encodeBase64(bytes.data(), bytes.size(), text.data()), text.size());
    ASSERT_EQ(decodeBase64(text, back), bytes.size()) << n;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin())) << n;
  }
}

TEST(XmlText, AttributesIdsAndRoots) {
  std::string_view tag = R"(<spectrum index="0" id='controllerType=0 controllerNumber=1 scan=17' xid="x">)";
  EXPECT_EQ(tagAttribute(tag, "id").value(), "controllerType=0 controllerNumber=1 scan=17");
  EXPECT_EQ(tagAttribute(tag, "index").value(), "0");
  EXPECT_FALSE(tagAttribute(tag, "count"));
  EXPECT_EQ(scanNumberOfId("controllerType=0 controllerNumber=1 scan=17").value(), 17);
  EXPECT_EQ(scanNumberOfId("scan=5").value(), 5);
  EXPECT_FALSE(scanNumberOfId("sample=1 period=1 cycle=22 experiment=1"));
  EXPECT_FALSE(scanNumberOfId("subscan=4"));
  EXPECT_FALSE(scanNumberOfId("scan=4x"));
  EXPECT_EQ(firstElementName("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><!DOCTYPE x>\n<indexedmzML xmlns=\"\">"), "indexedmzML");
  EXPECT_EQ(firstElementName("<mzXML>"), "mzXML");
  EXPECT_EQ(firstElementName("hello"), "");
}

TEST(XmlText, DatesAndDurations) {
  EXPECT_EQ(oleDateOf("1899-12-30T00:00:00Z").value(), 0.0);
  EXPECT_EQ(oleDateOf("1900-01-01").value(), 2.0);
  EXPECT_DOUBLE_EQ(oleDateOf("2005-07-20T18:44:22Z").value(), 38553 + 67462 / 86400.0);
  EXPECT_FALSE(oleDateOf("yesterday"));
  EXPECT_FALSE(oleDateOf("2005-13-01T00:00:00"));
  EXPECT_EQ(durationSeconds("PT0.2961S").value(), 0.2961);
  EXPECT_EQ(durationSeconds("PT1M30.5S").value(), 90.5);
  EXPECT_EQ(durationSeconds("PT1H").value(), 3600.0);
  EXPECT_EQ(durationSeconds("12.5").value(), 12.5);
  EXPECT_FALSE(durationSeconds("P1Y"));
  EXPECT_FALSE(durationSeconds("PTxS"));
}

TEST(ComposeFilterLine, InstrumentStyle) {
  ScanDescription ms1;
  ms1.analyzer = "FTMS";
  ms1.polarity = '+';
  ms1.mode = 'p';
  ms1.ionization = "ESI";
  ms1.msLevel = 1;
  ms1.hasRange = true;
  ms1.low = 200.0;
  ms1.high = 2000.0;
  EXPECT_EQ(composeFilterLine(ms1), "FTMS + p ESI Full ms [200.00-2000.00]");
  ScanDescription ms3;
  ms3.msLevel = 3;
  ms3.precursors = {{810.789, "cid", true, 35.0}, {600.254, "hcd", false, 0.0}};
  EXPECT_EQ(composeFilterLine(ms3), "Full ms3 810.79@cid35.00 600.25@hcd");
  ScanDescription zoom;
  zoom.zoom = true;
  zoom.msLevel = 1;
  EXPECT_EQ(composeFilterLine(zoom), "Z ms");
  ScanDescription srm;
  srm.srm = true;
  srm.precursors = {{500.25, "cid", true, 20.0}};
  EXPECT_EQ(composeFilterLine(srm), "SRM ms2 500.25@cid20.00");
  EXPECT_EQ(composeFilterLine(ScanDescription()), "");
  // A tandem scan that names no precursor must not pass for a full MS1 scan.
  ScanDescription orphan;
  orphan.msLevel = 2;
  orphan.hasRange = true;
  orphan.low = 100.0;
  orphan.high = 900.0;
  EXPECT_EQ(composeFilterLine(orphan), "ms2 [100.00-900.00]");
  EXPECT_EQ(classifyFilterLine(composeFilterLine(orphan), ScanFilterSettings()).info.kind, ScanKind::Skip);
}

// Passes from two or three places find the tags one pass finds, wherever the
// later ones start: inside a tag, inside a longer name, or inside a tag that
// holds the name again (a malformed attribute), at one place or at two.
TEST(ByteSource, TagsFoundFromSeveralPlacesAreThoseOnePassFinds) {
  struct Hit {
    std::uint64_t offset;
    std::string tag;
    bool operator==(const Hit&) const = default;
  };
  const auto hit = [](const raw::TagHit& h) { return Hit{h.offset, std::string(h.tag)}; };
  const std::string text =
      "<run><spectrumList count=\"4\"><spectrum id=\"a\">x</spectrum>\n<spectrum\tid=\"b\"/>"
      "<spectrumX/><spectrum id=\"c<spectrum id=d>\"> y </spectrum><spectrum id=\"e\"></spectrumList>"
      "<spectrum id=\"cut";
  const raw::MemorySource source("tags.mzML", text);
  std::vector<Hit> once;
  raw::scanTags(source, 0, "spectrum", [&](const raw::TagHit& h) {
    once.push_back(hit(h));
    return true;
  });
  ASSERT_EQ(once.size(), 4u);
  for (std::uint64_t split = 0; split <= text.size(); ++split) {
    EXPECT_EQ(raw::collectTags(source, 0, "spectrum", hit, {split}), once) << "second pass from " << split;
  }
  for (std::uint64_t second = 1; second <= text.size(); second += 3) {
    for (std::uint64_t third = second; third <= text.size(); third += 4) {
      EXPECT_EQ(raw::collectTags(source, 0, "spectrum", hit, {third, second}), once)
          << "passes from " << second << " and " << third;
    }
  }
}

}  // namespace
}  // namespace quillon
