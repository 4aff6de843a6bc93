/*
 * Checks how a filter line becomes a scan kind, a precursor m/z and a decision whether to read the
 * trailer. classifyFilterLine needs only the text and the settings, so tables of lines are passed
 * to it directly. classifyScan gets the line from a reader, classifies it and then asks for
 * trailer values where the result calls for them; FakeReader records these calls so that their
 * order can be checked. The custom file rules come before the filter text, and both come before
 * the rules on the line itself.
 */
#include <gtest/gtest.h>

#include "fake_reader.h"
#include "raw/filter_line.h"
#include "raw/scan_kind.h"

namespace quillon {
namespace {

// A filter line and the class it must get; trailer is the expected readsTrailer, which says
// whether the trailer has to be asked at all.
struct LineCase {
  const char* line;
  ScanKind kind;
  double precursor;
  bool trailer;
};

// With default settings neither the custom file rules nor the filter text take part, so the line
// alone decides.
ScanFilterSettings noFilters() { return ScanFilterSettings(); }

// The order of the rules matters because a line can fit several: "u Z ms" also contains "Z ms" and
// must be tested for ultra zoom first. For ms3 the precursor stands between the blank after the
// first "@" and the second "@", so "ms3 1@2 3@4 5@" gives 3 and the last "@" plays no part.
TEST(ClassifyFilterLine, LineRulesInOrder) {
  const LineCase cases[] = {
      // rule 5 and extraction B
      {"ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]", ScanKind::Ms2, 810.79, true},
      {"+ c d Full ms2  445.35@cid35.00 [ 110.00-905.00]", ScanKind::Ms2, 445.35, true},
      {"Full ms2 1e2@cid35.00", ScanKind::Ms2, 100.0, true},
      {"Full ms2 @cid35.00", ScanKind::Ms2, 0.0, true},  // empty span
      {"@ Full ms2 500.00", ScanKind::Ms2, 0.0, true},    // span ends before it starts
      // rule 6 and extraction C
      {"SRM ms2 500.250@cid35.00 [300.0-310.0]", ScanKind::Srm, 500.25, false},
      {"+ c SRM ms2 123.40@cid20.00 [100.0-110.0, 120.0-130.0]", ScanKind::Srm, 123.4, false},
      // rule 7 and extraction D
      {"Full ms3 500.00@cid35.00 300.00@cid35.00 [100.00-1000.00]", ScanKind::Ms3, 300.0, false},
      {"ITMS + c ESI Full ms3 810.79@cid35.00 600.25@cid35.00 [155.00-1000.00]", ScanKind::Ms3, 600.25, false},
      {"Full ms3 500.00@cid35.00", ScanKind::Ms3, 0.0, false},          // no second "@"
      {"Full ms3 500.00@cid35.00@x", ScanKind::Ms3, 0.0, false},        // no blank after the first "@"
      {"FTMS + p ESI Full ms2 500.00@", ScanKind::Ms2, 500.0, true},
      {"ms3 1@2 3@4 5@", ScanKind::Ms3, 3.0, false},
      // rules 8-12
      {"ITMS + p ESI u Z ms [500.00-510.00]", ScanKind::Uzs, 0.0, true},
      {"ITMS + p ESI Z ms [500.00-510.00]", ScanKind::Zs, 0.0, true},
      {"FTMS + p ESI Full ms [200.00-2000.00]", ScanKind::Ms1, 0.0, false},
      {"FTMS + p NSI Full lock ms [350.00-1500.00]", ScanKind::Skip, 0.0, false},
      {"ITMS + c ESI Full ms2 810.79 [210.00-1635.00]", ScanKind::Ms1, 0.0, false},  // no "@"
      {"SRM ms2 500.250 [300.0-310.0]", ScanKind::Srm, 500.25, false},                // extraction E
      {"SRM ms2 500.250", ScanKind::Srm, 0.0, false},                                 // no "["
      {"+ c ESI SIM ms [500.00-510.00]", ScanKind::Skip, 0.0, false},
      {"full ms [200.00-2000.00]", ScanKind::Skip, 0.0, false},  // case-sensitive
      {"", ScanKind::Skip, 0.0, false},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    LineClass result = classifyFilterLine(c.line, noFilters());
    EXPECT_EQ(result.info.kind, c.kind);
    EXPECT_DOUBLE_EQ(result.info.precursorMz, c.precursor);
    EXPECT_EQ(result.readsTrailer, c.trailer);
    // The line never supplies a charge; it stays 0 until classifyScan reads the trailer.
    EXPECT_EQ(result.info.charge, 0);
  }
}

TEST(ClassifyFilterLine, CustomFileRulesComeFirst) {
  // With the custom file on, the format alone picks the kind of a line that contains the text: the
  // same "Full ms2" line is Ms1 under format 0 and Ms2 under format 1. A line with "NSI" lacks
  // "ESI" and is skipped.
  ScanFilterSettings ms1;
  ms1.customFileEnabled = true;
  ms1.customFilterText = "ESI";
  ms1.customFileFormat = 0;
  ms1.filterTextEnabled = true;
  // None of the lines below contains this text, so applying it would turn every case into Skip.
  ms1.filterText = "never present";  // not applied with the custom file on
  ScanFilterSettings ms2 = ms1;
  ms2.customFileFormat = 1;
  // Each case points at one of the two settings above, which must outlive the table.
  struct Case {
    const ScanFilterSettings* settings;
    const char* line;
    ScanKind kind;
    double precursor;
    bool trailer;
  } cases[] = {
      {&ms1, "FTMS + p NSI Full ms [200.00-2000.00]", ScanKind::Skip, 0.0, false},  // rule 1
      {&ms1, "ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]", ScanKind::Ms1, 0.0, false},
      {&ms2, "ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]", ScanKind::Ms2, 810.79, true},
      {&ms2, "ESI ms2 500.25@cid35.00 [100-200]", ScanKind::Ms2, 500.25, true},  // extraction A
      {&ms2, "ESI Full ms [200.00-2000.00]", ScanKind::Ms2, 0.0, true},         // no "ms2"
      {&ms2, "ESI ms2 500.25", ScanKind::Ms2, 0.0, true},                       // no blank after u + 5
      {&ms2, "ESI ms2", ScanKind::Ms2, 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LineClass result = classifyFilterLine(c.line, *c.settings);
    EXPECT_EQ(result.info.kind, c.kind);
    EXPECT_DOUBLE_EQ(result.info.precursorMz, c.precursor);
    EXPECT_EQ(result.readsTrailer, c.trailer);
  }
}

TEST(ClassifyFilterLine, EmptyCustomTextMatchesEveryLine) {
  ScanFilterSettings settings;
  settings.customFileEnabled = true;
  // Both formats are tried because the format still decides the kind when the text accepts
  // everything; even "+ c SIM ms", which the line rules would skip, gets one.
  for (int format : {0, 1}) {
    settings.customFileFormat = format;
    for (const char* line : {"", "anything", "+ c SIM ms"}) {
      EXPECT_EQ(classifyFilterLine(line, settings).info.kind, format == 0 ? ScanKind::Ms1 : ScanKind::Ms2) << line;
    }
  }
}

TEST(ClassifyFilterLine, FilterTextRejectsBeforeTheLineRules) {
  ScanFilterSettings settings;
  settings.filterTextEnabled = true;
  settings.filterText = "FTMS";
  // Without the filter text this line would be Ms2; it is skipped only because it lacks "FTMS".
  EXPECT_EQ(classifyFilterLine("ITMS + c ESI d Full ms2 810.79@cid35.00", settings).info.kind, ScanKind::Skip);
  EXPECT_EQ(classifyFilterLine("FTMS + p ESI Full ms [200.00-2000.00]", settings).info.kind, ScanKind::Ms1);
  settings.filterText = "";
  EXPECT_EQ(classifyFilterLine("", settings).info.kind, ScanKind::Skip);
  // The line has no "FTMS" either, so it shows that the changed text now lets lines through to the
  // line rules.
  EXPECT_EQ(classifyFilterLine("Z ms", settings).info.kind, ScanKind::Zs);
}

TEST(ClassifyScan, ReadsTheTrailerOnlyForMs2ZoomAndUltraZoom) {
  test::FakeReader reader;
  // Most scans carry these entries, including those whose trailer must not be read, so a wrong
  // read would show up as charge 2. The comparator std::less<> allows a lookup by other string
  // types without building a std::string.
  std::map<std::string, double, std::less<>> trailer = {{"Monoisotopic M/Z:", 810.7}, {"Charge State:", 2}};
  reader.scans = {
      {"Full ms2 810.79@cid35.00 [210.00-1635.00]", {}, false, trailer},
      {"Full ms [200.00-2000.00]", {}, false, trailer},
      {"Full ms3 1.00@cid35.00 2.00@cid35.00", {}, false, trailer},
      {"u Z ms [500.00-510.00]", {}, false, trailer},
      {"Z ms [500.00-510.00]", {}, false, {}},
      {"SRM ms2 500.25@cid35.00 [300.0-310.0]", {}, false, trailer},
  };
  const ScanKind kinds[] = {ScanKind::Ms2, ScanKind::Ms1, ScanKind::Ms3, ScanKind::Uzs, ScanKind::Zs, ScanKind::Srm};
  const bool reads[] = {true, false, false, true, true, false};
  for (int scan = 1; scan <= 6; ++scan) {
    // The recorded calls add up over the scans, so they are cleared before each one.
    reader.calls.clear();
    ScanInfo info = classifyScan(reader, scan, ScanFilterSettings());
    // Scans are numbered from 1, while the arrays start at 0.
    std::size_t i = static_cast<std::size_t>(scan - 1);
    EXPECT_EQ(info.kind, kinds[i]) << scan;
    std::vector<std::string> expected = {"filter " + std::to_string(scan)};
    if (reads[i]) {
      expected.push_back("trailer " + std::to_string(scan) + " Monoisotopic M/Z:");
      expected.push_back("trailer " + std::to_string(scan) + " Charge State:");
    }
    // Comparing the whole list also catches extra calls: the filter line is read once, then the
    // monoisotopic m/z and then the charge.
    EXPECT_EQ(reader.calls, expected) << scan;
    // Scan 5 is a zoom scan without entries: its trailer is asked for, but the charge and the m/z
    // stay 0.
    bool hasTrailer = reads[i] && !reader.scans[i].trailer.empty();
    EXPECT_EQ(info.charge, hasTrailer ? 2 : 0) << scan;
    EXPECT_DOUBLE_EQ(info.monoisotopicMz, hasTrailer ? 810.7 : 0.0) << scan;
  }
}

TEST(ClassifyScan, Ms2WithoutTrailerEntriesHasNoChargeAndNoMonoisotopicMz) {
  test::FakeReader reader;
  reader.scans = {{"Full ms2 500.25@cid35.00", {}, false, {}}};
  ScanInfo info = classifyScan(reader, 1, ScanFilterSettings());
  EXPECT_EQ(info.kind, ScanKind::Ms2);
  // The precursor comes from the filter line, so it is there even when the trailer gives nothing.
  EXPECT_DOUBLE_EQ(info.precursorMz, 500.25);
  EXPECT_EQ(info.charge, 0);
  EXPECT_EQ(info.monoisotopicMz, 0.0);
}

TEST(ClassifyScan, ReaderErrorsPropagate) {
  test::FakeReader reader;
  // The reader has no scans, so asking for scan 1 throws, and classifyScan must pass the error on
  // instead of answering Skip.
  EXPECT_THROW(classifyScan(reader, 1, ScanFilterSettings()), ReaderError);
}

}  // namespace
}  // namespace quillon
