/*
 * Checks the helpers that read and build the text around scans: XML tags and ids, dates and
 * durations, filter lines, and tag scans started from several places. The tests work on strings in
 * memory and share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raw/byte_source.h"
#include "raw/filter_compose.h"
#include "raw/filter_line.h"
#include "raw/xml_text.h"

namespace quillon {

using namespace quillon::raw;
namespace {

TEST(XmlText, AttributesIdsAndRoots) {
  std::string_view tag = R"(<spectrum index="0" id='controllerType=0 controllerNumber=1 scan=17' xid="x">)";
  EXPECT_EQ(tagAttribute(tag, "id").value(), "controllerType=0 controllerNumber=1 scan=17");
  EXPECT_EQ(tagAttribute(tag, "index").value(), "0");
  EXPECT_FALSE(tagAttribute(tag, "count"));
  EXPECT_EQ(scanNumberOfId("controllerType=0 controllerNumber=1 scan=17").value(), 17);
  // The key must be a whole word and its number must run to the end: "subscan=4" and "scan=4x"
  // below give no value rather than 4.
  EXPECT_EQ(scanNumberOfId("scan=5").value(), 5);
  EXPECT_FALSE(scanNumberOfId("sample=1 period=1 cycle=22 experiment=1"));
  EXPECT_FALSE(scanNumberOfId("subscan=4"));
  EXPECT_FALSE(scanNumberOfId("scan=4x"));
  // The byte order mark, XML declaration, comment and DOCTYPE must all be passed over to reach the
  // root; text without an element gives an empty name.
  EXPECT_EQ(firstElementName("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><!DOCTYPE x>\n<indexedmzML xmlns=\"\">"), "indexedmzML");
  EXPECT_EQ(firstElementName("<mzXML>"), "mzXML");
  EXPECT_EQ(firstElementName("hello"), "");
}

TEST(XmlText, DatesAndDurations) {
  // Day 0 is 1899-12-30, so 1900-01-01 is day 2. The time becomes a fraction of a day: 18:44:22 is
  // 64800 + 2640 + 22 = 67462 seconds of 86400.
  EXPECT_EQ(oleDateOf("1899-12-30T00:00:00Z").value(), 0.0);
  EXPECT_EQ(oleDateOf("1900-01-01").value(), 2.0);
  EXPECT_DOUBLE_EQ(oleDateOf("2005-07-20T18:44:22Z").value(), 38553 + 67462 / 86400.0);
  EXPECT_FALSE(oleDateOf("yesterday"));
  EXPECT_FALSE(oleDateOf("2005-13-01T00:00:00"));
  EXPECT_EQ(durationSeconds("PT0.2961S").value(), 0.2961);
  EXPECT_EQ(durationSeconds("PT1M30.5S").value(), 90.5);
  EXPECT_EQ(durationSeconds("PT1H").value(), 3600.0);
  // A bare number counts as seconds. A year has no fixed length in seconds, so "P1Y" gives no
  // value.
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
  // The flag before the energy decides whether it is printed: 35.0 appears as "cid35.00", while
  // the second precursor ends at "hcd" with no "0.00".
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
  // The missing "Full" is what keeps this line apart from a complete scan, and the classifier must
  // then skip it.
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
  // The four are a, b, c and e. The longer names spectrumList and spectrumX, the name repeated
  // inside c's attribute and the unfinished last tag add none.
  ASSERT_EQ(once.size(), 4u);
  // Covers both ends: a second pass from 0 repeats the first, and one from text.size() has nothing
  // to read. Neither may double or drop a hit.
  for (std::uint64_t split = 0; split <= text.size(); ++split) {
    EXPECT_EQ(raw::collectTags(source, 0, "spectrum", hit, {split}), once) << "second pass from " << split;
  }
  for (std::uint64_t second = 1; second <= text.size(); second += 3) {
    for (std::uint64_t third = second; third <= text.size(); third += 4) {
      // The starts are given in descending order, and are equal on the first inner step, so the
      // result may depend neither on their order nor on their being distinct.
      EXPECT_EQ(raw::collectTags(source, 0, "spectrum", hit, {third, second}), once)
          << "passes from " << second << " and " << third;
    }
  }
}

}  // namespace
}  // namespace quillon
