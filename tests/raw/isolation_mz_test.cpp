// isolationMz: the precursor m/z each format stores at full precision, against
// reference conversions parsed apart from the readers, and the mzML and mzXML
// rules on edited copies of a small file.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "data_files.h"
#include "raw/raw_file_reader.h"
#include "thermo_reference.h"

namespace quillon {
namespace {

using test::dataFile;
using test::slurp;

// The references print 15 significant digits of the stored value.
void expectSameMz(double actual, double expected) {
  // Rounding to 15 significant digits moves a value by at most 5e-15 of itself, so a relative
  // 1e-14 covers the printing and nothing coarser: about 8e-12 at m/z 810. The expected value must
  // be positive, or the tolerance is useless.
  EXPECT_NEAR(actual, expected, 1e-14 * expected) << "read " << actual << ", reference " << expected;
}

TEST(IsolationMz, ThermoScansGiveTheIsolationTargetOfTheirReferenceConversion) {
  const struct {
    const char* raw;
    const char* reference;
    int tandem;
  } cases[] = {
      {"small.RAW", "small.mzML", 34},                        // version 57, 2 decimals in the filter lines
      {"raw/really_small.raw", "raw/really_small.mzml", 34},  // version 66, 4 decimals
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    auto reader = makeRawFileReader();
    ASSERT_EQ(reader->openFile(dataFile(c.raw)), 0);
    int tandem = 0;
    for (const test::ReferenceSpectrum& ref : test::readReferenceMzml(dataFile(c.reference))) {
      SCOPED_TRACE("scan " + std::to_string(ref.scan));
      if (ref.msLevel == 1) {
        // An MS1 scan isolates nothing and must read as exactly 0. It also has to skip the
        // relative comparison below, whose tolerance would be 0.
        EXPECT_EQ(reader->isolationMz(ref.scan), 0.0);
        continue;
      }
      ++tandem;
      // Stops here if the reference parser found no target, so that a missing reference is not
      // mistaken for a wrong reading.
      ASSERT_GT(ref.isolationTargetMz, 0.0);
      expectSameMz(reader->isolationMz(ref.scan), ref.isolationTargetMz);
    }
    // Without this count an empty reference list would pass, since the loop would compare nothing.
    EXPECT_EQ(tandem, c.tandem);
  }
}

// mzML: the isolation window target, else the selected ion; mzXML: precursorMz.
TEST(IsolationMz, MzmlAndMzxmlGiveTheirPrecursorElements) {
  const struct {
    const char* file;
    bool mzxml;
    int tandem;
  } cases[] = {
      {"small.mzML", false, 34},
      {"raw/really_small.mzml", false, 34},
      {"small.zlib.mzXML", true, 34},
      {"raw/BSA_min_23.mzXML", true, 81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto reader = makeRawFileReader();
    ASSERT_EQ(reader->openFile(dataFile(c.file)), 0);
    const auto reference =
        c.mzxml ? test::readReferenceMzxml(dataFile(c.file)) : test::readReferenceMzml(dataFile(c.file));
    int tandem = 0;
    for (const test::ReferenceSpectrum& ref : reference) {
      SCOPED_TRACE("scan " + std::to_string(ref.scan));
      const double expected = ref.msLevel == 1 ? 0.0 : c.mzxml ? ref.precursorMz : ref.isolationTargetMz;
      // The comparison adds 1 for each spectrum whose reference holds a value. A reference parser
      // that found no precursors would expect 0 everywhere, and the count below would expose it.
      tandem += expected > 0.0;
      // Compared exactly: reader and reference take the number from the same text in the same
      // file, so no printing step lies between them.
      EXPECT_EQ(reader->isolationMz(ref.scan), expected);
    }
    EXPECT_EQ(tandem, c.tandem);
  }
}

// An empty argument leaves its element out altogether, which is a different case from an element
// with an unusable value such as "0".
std::string mzmlPrecursor(const std::string& target, const std::string& selected) {
  std::string text = "<precursor>";
  if (!target.empty())
    text += R"(<isolationWindow><cvParam cvRef="MS" accession="MS:1000827" value=")" + target +
            R"("/></isolationWindow>)";
  if (!selected.empty())
    text += R"(<selectedIonList count="1"><selectedIon><cvParam cvRef="MS" accession="MS:1000744" value=")" +
            selected + R"("/></selectedIon></selectedIonList>)";
  return text + "</precursor>";
}

std::string mzmlPrecursors(const std::string& precursors) {
  return R"(<precursorList count="1">)" + precursors + "</precursorList>";
}

std::string mzxmlPrecursor(const std::string& mz) {
  return R"(<precursorMz precursorScanNum="2" activationMethod="CID">)" + mz + "</precursorMz>";
}

// Scan 3 of a two-spectrum file with its precursors replaced.
TEST(IsolationMz, PrecursorRulesOfTheXmlFormats) {
  // The pattern uses [\s\S] because a dot does not match line breaks in this regex grammar. The
  // lazy *? stops at the first closing tag; a greedy match would run on to the last list and
  // swallow the spectra between.
  const std::regex mzmlList(R"(<precursorList[\s\S]*?</precursorList>)");
  const std::regex mzxmlElement(R"(<precursorMz[^>]*>[^<]*</precursorMz>)");
  // A target that is present settles the result even when it is unusable: 0 beside a selected ion
  // of 810.8 gives 0, while a missing target falls back to the ion. Values that are not positive
  // and finite read as 0. Of several stages the last one counts, so 1000.5 followed by 810.7033
  // gives 810.7033.
  const struct {
    const char* name;
    bool mzxml;
    std::string precursors;
    double expected;
  } cases[] = {
      {"target before selected ion", false, mzmlPrecursors(mzmlPrecursor("810.7811", "810.8")), 810.7811},
      {"selected ion without target", false, mzmlPrecursors(mzmlPrecursor("", "810.7922")), 810.7922},
      {"last of two stages", false,
       mzmlPrecursors(mzmlPrecursor("1000.5", "1000.5") + mzmlPrecursor("810.7033", "")), 810.7033},
      {"no value", false, mzmlPrecursors(mzmlPrecursor("", "")), 0.0},
      {"no precursor list", false, "", 0.0},
      {"zero target", false, mzmlPrecursors(mzmlPrecursor("0", "810.8")), 0.0},
      {"negative target", false, mzmlPrecursors(mzmlPrecursor("-810.78", "")), 0.0},
      {"NaN target", false, mzmlPrecursors(mzmlPrecursor("NaN", "")), 0.0},
      {"infinite target", false, mzmlPrecursors(mzmlPrecursor("INF", "")), 0.0},
      {"overflowing target", false, mzmlPrecursors(mzmlPrecursor("1e999", "")), 0.0},
      {"precursorMz", true, mzxmlPrecursor("810.7944"), 810.7944},
      {"last of two precursorMz", true, mzxmlPrecursor("1000.5") + mzxmlPrecursor("810.7055"), 810.7055},
      {"no precursorMz", true, "", 0.0},
      {"negative precursorMz", true, mzxmlPrecursor("-1"), 0.0},
      {"NaN precursorMz", true, mzxmlPrecursor("nan"), 0.0},
      {"infinite precursorMz", true, mzxmlPrecursor("-inf"), 0.0},
  };
  const std::string mzml = slurp(dataFile("bad/mini.zlib.mzML"));
  const std::string mzxml = slurp(dataFile("bad/mini.zlib.mzXML"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replacing the first match alone edits scan 3 and leaves scan 4 as a control. The replacement
    // is a format string in which $ would be special, so the cases must not contain one.
    const std::string edited =
        c.mzxml
            ? std::regex_replace(mzxml, mzxmlElement, c.precursors, std::regex_constants::format_first_only)
            : std::regex_replace(mzml, mzmlList, c.precursors, std::regex_constants::format_first_only);
    // A pattern that matched nothing would return the text unchanged, and the case would then test
    // the unedited file.
    ASSERT_NE(edited, c.mzxml ? mzxml : mzml);
    auto reader = openRawBytes(c.mzxml ? "edited.mzXML" : "edited.mzML", edited);
    EXPECT_EQ(reader->isolationMz(3), c.expected);
    EXPECT_EQ(reader->isolationMz(4), 837.344604492188);  // untouched
    EXPECT_EQ(reader->isolationMz(1), 0.0);               // no spectrum with this number
  }
}

}  // namespace
}  // namespace quillon
