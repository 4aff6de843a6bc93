// The table of output kinds: what the run header, the routing and the file forms
// read from it.
#include "engine/output_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "raw/filter_line.h"

namespace quillon {
namespace {

// Header lines sit in fixed slots of 128 bytes, so slot 4 starts at byte 512. The string ends at
// the slot's first NUL, which leaves out the padding but relies on the slot having one.
std::string slot(const SpectrumCollection& c, int n) { return std::string(c.headerLines().data() + 128 * n); }

// The array is in `OutputKind` order: MS1, MS2, MS3, ZS, UZS, SRM. `{}` turns all six off.
ConversionSettings withOutputs(const std::array<bool, OutputKindCount>& on) {
  ConversionSettings s;
  s.outputMsmat = 1;  // never listed
  // Each flag is written as 0 or 1 through its member pointer, so the defaults of these six
  // settings never reach a test.
  for (int k = 0; k < OutputKindCount; ++k) s.*OutputFlags[k] = on[k] ? 1 : 0;
  return s;
}

TEST(OutputKinds, RunHeaderOptionsListTheSpectrumOutputs) {
  // Positions 1 and 5 set give `MS2/SRM`. With no kind on, the label, its tab and the newline
  // still stand.
  const std::pair<std::array<bool, OutputKindCount>, const char*> cases[] = {
      {{false, true, false, false, false, true}, "ExtractorOptions\tMS2/SRM\n"},
      {{false, false, false, true, false, false}, "ExtractorOptions\tZS\n"},
      {{false, false, false, false, false, false}, "ExtractorOptions\t\n"},
      {{true, true, true, true, true, true}, "ExtractorOptions\tMS1/MS2/MS3/ZS/UZS/SRM\n"},
  };
  for (const auto& [outputs, line] : cases) {
    std::array<SpectrumCollection, OutputKindCount> collections;
    buildRunHeader(40036.0, runHeaderOptions(withOutputs(outputs)), collections);
    EXPECT_EQ(slot(collections[5], 4), line);
  }
}

TEST(OutputKinds, SummaryCountsTheWantedKinds) {
  // Each count differs, so a number read from the wrong position shows: positions 0, 2 and 5 must
  // give 1, 3 and 6.
  const std::array<long, OutputKindCount> counts = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(countsText(counts, withOutputs({true, false, true, false, false, true})), "MS1 1, MS3 3, SRM 6");
  EXPECT_EQ(countsText(counts, withOutputs({})), "");
}

TEST(OutputKinds, EveryScanKindWithAnOutputRoutesToIt) {
  // A round trip through the table: were two rows to share a scan kind, one of them would get the
  // other's index back.
  for (int k = 0; k < OutputKindCount; ++k) EXPECT_EQ(outputKindOf(OutputKinds[k].scans), k);
  // `OutputKindCount` means no output, so a caller has to test for it before indexing by the
  // result.
  EXPECT_EQ(outputKindOf(ScanKind::Skip), OutputKindCount);
}

// Binary files tell their peak encoding truly: MS1, ZS and UZS 1 plain and 2
// compressed; MS2, MS3 and SRM 3 and 4.
TEST(OutputKinds, FormsCarryTheirFirstWord) {
  const int plain[OutputKindCount] = {1, 3, 3, 1, 1, 3};
  ConversionSettings asText;
  ConversionSettings asBinary;
  asBinary.binaryOutput = 1;
  // Copied from the binary settings because compression counts only together with binary output;
  // alone it would still give text.
  ConversionSettings asCompressed = asBinary;
  asCompressed.compressOutput = 1;
  for (int k = 0; k < OutputKindCount; ++k) {
    const auto kind = static_cast<OutputKind>(k);
    const SpectrumForm text = spectrumForm(kind, asText), binary = spectrumForm(kind, asBinary),
                       compressed = spectrumForm(kind, asCompressed);
    EXPECT_TRUE(text.text);
    EXPECT_FALSE(binary.text || binary.compressed || compressed.text);
    EXPECT_TRUE(compressed.compressed);
    EXPECT_EQ(binary.firstWord, plain[k]) << OutputKinds[k].name;
    EXPECT_EQ(compressed.firstWord, plain[k] + 1) << OutputKinds[k].name;
  }
}

// A precision counts only with its rounding switch on; the exact precursor
// brings its own decimals.
TEST(OutputKinds, FormsCarryTheDecimalsTheSettingsAskFor) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*set)(ConversionSettings&);
    std::int32_t mz, intensity, precursor;
  };
  const Case cases[] = {
      {"defaults", [](ConversionSettings&) {}, 4, 1, 2},
      {"precisions without rounding", [](ConversionSettings& s) { s.mzPrecision = 7, s.intensityPrecision = 3; }, 4, 1, 2},
      {"rounded m/z", [](ConversionSettings& s) { s.roundMz = 1, s.mzPrecision = 7; }, 7, 1, 2},
      {"rounded intensity", [](ConversionSettings& s) { s.roundIntensity = 1, s.intensityPrecision = -2; }, 4, -2, 2},
      {"exact precursor", [](ConversionSettings& s) { s.exactPrecursor = 1; }, 4, 1, ExactPrecursorDecimals},
  };
  for (const Case& c : cases) {
    // Fresh settings for each case, so one case's switches don't carry into the next.
    ConversionSettings s;
    c.set(s);
    for (int k = 0; k < OutputKindCount; ++k) {
      const SpectrumForm form = spectrumForm(static_cast<OutputKind>(k), s);
      EXPECT_EQ(form.mzDecimals, c.mz) << c.name;
      EXPECT_EQ(form.intensityDecimals, c.intensity) << c.name;
      EXPECT_EQ(form.precursorDecimals, c.precursor) << c.name;
    }
  }
}

TEST(OutputKinds, FormFollowsBinaryThenCompress) {
  ConversionSettings s;
  // Compression alone leaves the form as text; the binary flag is what lets it take effect.
  s.compressOutput = 1;
  EXPECT_EQ(outputForm(s), FormText);
  s.binaryOutput = 1;
  EXPECT_EQ(outputForm(s), FormCompressed);
  s.compressOutput = 0;
  EXPECT_EQ(outputForm(s), FormBinary);
}

TEST(OutputKinds, EverySuffixNamesOneKindAndForm) {
  // Holds strings rather than pointers, so equal suffixes collide by their text and `insert`
  // reports the second.
  std::set<std::string> seen;
  for (int k = 0; k < OutputKindCount; ++k) {
    for (const char* suffix : OutputKinds[k].suffix) EXPECT_TRUE(seen.insert(suffix).second) << suffix;
  }
  // The loop doesn't reach this row, or its text suffix would already be in the set; it's compared
  // separately for that reason.
  EXPECT_EQ(seen.count(OutputKinds[OutMsmat].suffix[FormText]), 0u);
}

// Whatever spectrum kind classification gives a scan, its output keeps it and
// the ledger and the report count it in rows of its own; a kind without them
// would be counted among the unclassified scans.
TEST(OutputKinds, EveryKindClassificationGivesHasItsRows) {
  const char* lines[] = {
      "FTMS + p ESI Full ms [200.00-2000.00]",
      "ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]",
      "Full ms3 500.00@cid35.00 300.00@cid35.00 [100.00-1000.00]",
      "ITMS + p ESI Z ms [500.00-510.00]",
      "ITMS + p ESI u Z ms [500.00-510.00]",
      "SRM ms2 500.250@cid35.00 [300.0-310.0]",
  };
  std::set<OutputKind> outputs;
  for (const char* line : lines) {
    const ScanKind kind = classifyFilterLine(line, ScanFilterSettings()).info.kind;
    const OutputKind out = outputKindOf(kind);
    // Stops the test here, since the next check indexes the table by `out`.
    ASSERT_NE(out, OutputKindCount) << line;
    EXPECT_EQ(OutputKinds[out].scans, kind) << line;
    EXPECT_EQ(ScanKinds[scanKindRow(kind)].kind, kind) << line;
    outputs.insert(out);
  }
  // Six lines giving six distinct outputs means no two lines fell into the same kind, as the ZS
  // and UZS lines would if the `u` were ignored.
  EXPECT_EQ(outputs.size(), std::size_t{OutputKindCount});  // one line of each spectrum kind
}

}  // namespace
}  // namespace quillon
