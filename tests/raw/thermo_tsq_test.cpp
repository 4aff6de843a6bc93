// Triple-quadrupole RAW files (SRM, Q1MS, parent-ion and neutral-loss scans), the
// Astral analyzer, and codes without a verified filter-line form: a real TSQ
// Vantage file and small files written byte for byte at run time.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "raw/scan_kind.h"
#include "raw/thermo/thermo_reader.h"
#include "scratch_raw_files.h"
#include "thermo_synthetic.h"

namespace quillon {
namespace {

using test::SynthEvent;
using test::SynthFile;
using test::SynthScan;
using thermo::ThermoRawReader;

// The mass ranges "[a-b, c-d]" of a filter line.
std::vector<std::array<double, 2>> filterRanges(const std::string& line) {
  // "[300.000-300.500, 400.500-401.250]" gives {300, 300.5} and {400.5, 401.25}; a line without a
  // bracket gives an empty list.
  std::vector<std::array<double, 2>> out;
  const std::size_t open = line.find('[');
  if (open == std::string::npos) return out;
  const char* p = line.c_str() + open + 1;
  const char* const end = line.c_str() + line.size();
  while (p < end && *p != ']') {
    std::array<double, 2> range{};
    // from_chars stops at the '-' by itself. It accepts no leading white space, which is why the
    // comma and blank after a pair are skipped before the next one is parsed.
    p = std::from_chars(p, end, range[0]).ptr + 1;  // past the '-'
    p = std::from_chars(p, end, range[1]).ptr;
    out.push_back(range);
    while (p < end && (*p == ',' || *p == ' ')) ++p;
  }
  return out;
}

// Every scan of the open file: its peaks sum to the index TIC (summed in 32-bit
// floats, as the instrument does: exact in 4330/4330 real scans) and the top peak
// is the index base peak.
void expectPeaksMatchTheIndex(ThermoRawReader& reader) {
  PeakArray peaks;
  for (int scan = 1; scan <= reader.scanCount(); ++scan) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    reader.peakList(scan, peaks);
    const ScanHeader h = reader.scanHeader(scan);
    // Kept in a float and added in list order, as summarize does for synthetic files. A double, or
    // another order, could round differently and break the exact comparison below.
    float sum = 0.0f;
    PeakPoint top;
    for (const PeakPoint& p : peaks) {
      sum += float(p.intensity);
      // The first of equal peaks wins, the same rule summarize follows. The template file's
      // profile reaches 10 at points 4, 9 and 14, and its base peak is point 4 at m/z 182.0.
      if (p.intensity > top.intensity) top = p;
    }
    EXPECT_EQ(sum, h.totalIonCurrent);
    EXPECT_EQ(top.intensity, h.basePeakIntensity);
    EXPECT_EQ(top.mz, h.basePeakMz);
  }
}

TEST(ThermoTripleQuad, Blank04SrmScansCarryPrecursorRangesAndOnePeakPerRange) {
  ThermoRawReader reader;
  // ASSERT rather than EXPECT, because the calls that follow need an open file.
  ASSERT_EQ(reader.openFile(std::string(QUILLON_TEST_DATA) + "/raw/Blank04_29Mar17_Smeagol.raw"), 0);
  EXPECT_EQ(reader.version(), 66u);
  ASSERT_EQ(reader.scanCount(), 4330);
  EXPECT_EQ(reader.scanFilter(1),
            "+ c NSI SRM ms2 526.258 [637.260-637.262, 750.344-750.346, 938.424-938.426]");
  EXPECT_NEAR(reader.retentionTime(1), 15.300283, 1e-6);
  PeakArray peaks;
  reader.peakList(1, peaks);
  ASSERT_EQ(peaks.size(), 3u);
  // Exact comparison works because the peak is stored as a 32-bit float, and widening a float to
  // double does not change its value.
  EXPECT_EQ(peaks[0].mz, 637.260986328125);
  EXPECT_EQ(peaks[0].intensity, 2.169848918914795);
  EXPECT_EQ(peaks[2].mz, 938.4249267578125);
  int inWindow = 0;
  for (int scan = 1; scan <= 4330; ++scan) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    const std::string line = reader.scanFilter(scan);
    // rfind with position 0 can match at the start alone, so this is a test for the prefix.
    ASSERT_EQ(line.rfind("+ c NSI SRM ms2 ", 0), 0u) << line;
    // The condition adds 1 when true, and 600 - 500 + 1 = 101 scans are expected after the loop.
    inWindow += scan >= 500 && scan <= 600;
    const ScanInfo info = classifyScan(reader, scan, ScanFilterSettings());
    ASSERT_EQ(info.kind, ScanKind::Srm);
    const auto& reaction = reader.scanEvent(scan).reactions.at(0);
    // Three decimals in the filter line can be off by half a unit of the last one, 0.0005; the
    // extra 1e-9 absorbs rounding in the double arithmetic.
    EXPECT_NEAR(info.precursorMz, reaction.precursorMz, 0.0005 + 1e-9);
    const auto ranges = filterRanges(line);
    ASSERT_EQ(ranges.size(), reader.scanEvent(scan).ranges.size());
    reader.peakList(scan, peaks);
    ASSERT_EQ(peaks.size(), ranges.size());  // one transition, one centroid
    // Peaks and ranges are paired by position, so this also checks that peaks come in the order of
    // the ranges. The bounds are widened by 0.0005 because the line prints them rounded.
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      EXPECT_GE(peaks[i].mz, ranges[i][0] - 0.0005);
      EXPECT_LE(peaks[i].mz, ranges[i][1] + 0.0005);
    }
  }
  EXPECT_EQ(inWindow, 101);
  expectPeaksMatchTheIndex(reader);
  EXPECT_TRUE(reader.takeNotices().empty());
}

// Fixture for tests that describe a file as a SynthFile; write builds its bytes, stores them
// through the base class and returns the path to open.
class SyntheticRaw : public test::ScratchRawFiles {
 protected:
  std::string write(const SynthFile& f, const std::string& name) {
    // The base class has to be named, because this write hides the inherited one and the call
    // would otherwise look for a SynthFile.
    return ScratchRawFiles::write(test::buildRaw(f), name);
  }
};

// Analyzer 6, MS order 2 and scan type 3 together compose as "SRM ms2". With activation word 12
// the expected lines show the precursor without an "@" part.
SynthEvent srm(double precursor, std::vector<std::array<double, 2>> ranges) {
  SynthEvent e = test::synthEvent(6, 2, 3);
  e.reactions = {{precursor, 25.0, 12}};
  e.ranges = std::move(ranges);
  return e;
}

// The packet type stays at its default of 24, centroids. Leaving out segment and event keeps
// 0xFFFF, the value for files with per-scan events.
SynthScan centroids(std::vector<test::SynthPeak> peaks, std::uint16_t segment = 0xFFFF,
                    std::uint16_t event = 0xFFFF) {
  SynthScan s;
  s.peaks = std::move(peaks);
  s.segment = segment;
  s.event = event;
  return s;
}

// Two segments of templates picked by the index, ordinals 0: SRM and Q1MS in the
// first, parent-ion and neutral-loss scans in the second.
SynthFile templateFile() {
  SynthFile f;
  SynthEvent q1ms = test::synthEvent(6, 1, 6);
  q1ms.preamble[5] = 1;  // profile
  // In steps of 0.125 these ranges hold 9 and 7 points, together the 16 the profile scan stores.
  q1ms.ranges = {{181.5, 182.5}, {507.75, 508.5}};
  // MS order -1 composes as "pr" and -2, further down, as "cnl"; polarity byte 0 turns the leading
  // "+" into "-".
  SynthEvent parent = test::synthEvent(6, -1, 0);
  parent.reactions = {{184.07, 30.0, 12}};
  parent.ranges = {{400.0, 800.0}};
  SynthEvent loss = test::synthEvent(6, -2, 0);
  loss.preamble[4] = 0;
  loss.reactions = {{98.0, 30.0, 12}};
  loss.ranges = {{300.0, 900.0}};
  // Addressed as [segment][event]: 0/0 is SRM, 0/1 Q1MS, 1/0 the parent-ion scan and 1/1 the
  // neutral-loss scan.
  f.templates = {{srm(500.25, {{300.0, 300.5}, {400.5, 401.25}}), q1ms}, {parent, loss}};
  // Peak values throughout this function are exact in binary floats, so tests can compare them
  // with EXPECT_EQ.
  f.scans.push_back(centroids({{300.25f, 10.5f}, {401.0f, 3.25f}}, 0, 0));
  SynthScan profile;
  profile.packetType = 16;
  profile.segment = 0;
  profile.event = 1;
  profile.step = 0.125;
  for (int j = 0; j < 16; ++j) profile.profile.push_back(float(j % 5) * 2.5f);  // 9 points, then 7
  f.scans.push_back(profile);
  // Picks template 0/0 a second time, so two scans share one stored event.
  f.scans.push_back(centroids({{300.125f, 7.0f}, {400.75f, 8.0f}}, 0, 0));
  f.scans.push_back(centroids({{500.5f, 1.0f}, {610.25f, 4.0f}, {700.0f, 2.0f}}, 1, 0));
  f.scans.push_back(centroids({{450.0f, 6.0f}}, 1, 1));
  for (std::size_t i = 0; i < f.scans.size(); ++i) f.scans[i].rt = 1.0 + 0.01 * double(i);
  return f;
}

TEST_F(SyntheticRaw, TemplateEventsPickedByTheIndexComposeTheirLines) {
  const SynthFile f = templateFile();
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(write(f, "templates.raw")), 0);
  ASSERT_EQ(reader.scanCount(), 5);
  // One row per scan in scan order, looked up with scan - 1. Rows of kind Skip expect a precursor
  // of 0 even where the line shows a mass, as for 184.070.
  const struct {
    const char* filter;
    ScanKind kind;
    double precursor;
  } expected[] = {
      {"+ c NSI SRM ms2 500.250 [300.000-300.500, 400.500-401.250]", ScanKind::Srm, 500.25},
      {"+ p NSI Q1MS [181.500-182.500, 507.750-508.500]", ScanKind::Skip, 0.0},
      {"+ c NSI SRM ms2 500.250 [300.000-300.500, 400.500-401.250]", ScanKind::Srm, 500.25},
      {"+ c NSI Full pr 184.070 [400.000-800.000]", ScanKind::Skip, 0.0},
      {"- c NSI Full cnl 98.000 [300.000-900.000]", ScanKind::Skip, 0.0},
  };
  for (int scan = 1; scan <= 5; ++scan) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    const auto& e = expected[scan - 1];
    EXPECT_EQ(reader.scanFilter(scan), e.filter);
    const ScanInfo info = classifyScan(reader, scan, ScanFilterSettings());
    EXPECT_EQ(info.kind, e.kind);
    EXPECT_EQ(info.precursorMz, e.precursor);
    EXPECT_DOUBLE_EQ(reader.retentionTime(scan), 1.0 + 0.01 * (scan - 1));
  }
  PeakArray peaks;
  reader.peakList(4, peaks);
  ASSERT_EQ(peaks.size(), 3u);
  EXPECT_EQ(peaks[1].mz, 610.25);
  EXPECT_EQ(peaks[1].intensity, 4.0);
  // The profile: 9 points from 181.5 and 7 from 507.75, in steps of 0.125.
  reader.peakList(2, peaks);
  ASSERT_EQ(peaks.size(), 16u);
  for (std::size_t j = 0; j < 16; ++j) {
    // The formula changes where the second range begins: point 8 is 182.5, the end of the first
    // range, and point 9 is 507.75.
    const double mz = j < 9 ? 181.5 + 0.125 * double(j) : 507.75 + 0.125 * double(j - 9);
    EXPECT_EQ(peaks[j].mz, mz) << j;
    EXPECT_EQ(peaks[j].intensity, float(j % 5) * 2.5f) << j;
  }
  expectPeaksMatchTheIndex(reader);
  EXPECT_TRUE(reader.takeNotices().empty());
}

// Per-scan events, ordinals counting from 0; a one-range profile takes every
// stored point from the range's low m/z, whatever its high m/z says.
TEST_F(SyntheticRaw, PerScanEventsOfATripleQuadFile) {
  SynthFile f;
  SynthEvent q1ms = test::synthEvent(6, 1, 6);
  q1ms.preamble[5] = 1;
  // In steps of 0.25 this range has room for 3 points, while the profile below stores 6.
  q1ms.ranges = {{181.5, 182.0}};
  // Entry i belongs to scan i + 1, so this list and the scans have to be kept in the same order
  // and number.
  f.events = {srm(526.258, {{637.26, 637.262}, {750.344, 750.346}}), srm(530.265, {{645.274, 645.276}}),
              q1ms};
  f.scans = {centroids({{637.261f, 2.5f}, {750.345f, 1.0f}}), centroids({{645.275f, 0.75f}})};
  SynthScan profile;
  profile.packetType = 16;
  profile.step = 0.25;
  profile.profile = {1.0f, 4.0f, 9.0f, 4.0f, 1.0f, 0.5f};
  f.scans.push_back(profile);
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(write(f, "per-scan.raw")), 0);
  ASSERT_EQ(reader.scanCount(), 3);
  EXPECT_EQ(reader.scanFilter(1), "+ c NSI SRM ms2 526.258 [637.260-637.262, 750.344-750.346]");
  EXPECT_EQ(reader.scanFilter(2), "+ c NSI SRM ms2 530.265 [645.274-645.276]");
  EXPECT_EQ(reader.scanFilter(3), "+ p NSI Q1MS [181.500-182.000]");
  EXPECT_EQ(classifyScan(reader, 2, ScanFilterSettings()).precursorMz, 530.265);
  PeakArray peaks;
  reader.peakList(3, peaks);
  ASSERT_EQ(peaks.size(), 6u);
  // Point 2 falls on the range's high m/z; point 5 lies beyond it at 181.5 + 5 * 0.25 = 182.75 and
  // still has to be returned.
  EXPECT_EQ(peaks[2].mz, 182.0);
  EXPECT_EQ(peaks[5].mz, 182.75);
  expectPeaksMatchTheIndex(reader);
}

// Astral events (analyzer 7, FAIMS from the trailer) and events with an unknown
// activation, scan type and MS order: the file converts, each unknown code is
// named in one notice however many scans carry it.
TEST_F(SyntheticRaw, AstralAndUnknownCodesConvertWithOneNoticePerCode) {
  SynthFile f;
  // Filter-line masses then carry four decimals, as in 410.4365, while energies and the FAIMS
  // voltage keep two.
  f.decimals = 4;
  SynthEvent astral = test::synthEvent(7, 2, 0);
  // Word 11 is activation code 5 with the flag set, (5 << 1) | 1, and composes as "@hcd25.00".
  astral.reactions = {{410.4365, 25.0, 11}};
  astral.ranges = {{150.0, 2000.0}};
  SynthEvent unknown = test::synthEvent(7, 0, 2);
  // 22 | 1 is 23, which is activation code 11 with the flag set; hence "act11" in the expected
  // line.
  unknown.reactions = {{600.0, 20.0, 22 | 1}};
  unknown.ranges = {{150.0, 2000.0}};
  // Scans 2 and 3 share the unknown codes, which lets the test tell one notice per code from one
  // per scan. Scans 1 and 4 share an event and differ in the FAIMS state set below.
  f.events = {astral, unknown, unknown, astral};
  for (int i = 0; i < 4; ++i) {
    SynthScan s = centroids({{200.5f, 10.0f + float(i)}, {410.25f, 3.0f}});
    // Type 20 sends the peaks through ftCentroidPacket instead of the triple-quadrupole writer.
    s.packetType = 20;
    f.scans.push_back(s);
  }
  f.scans[0].faimsOn = true;
  f.scans[0].faimsCv = -40.0f;
  f.scans[3].faimsCv = -60.0f;  // stored, but FAIMS off
  const std::string path = write(f, "astral.raw");
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(path), 0);
  const char* const lines[] = {
      "ASTMS + c NSI cv=-40.00 Full ms2 410.4365@hcd25.00 [150.0000-2000.0000]",
      "ASTMS + c NSI scantype2 msorder0 600.0000@act11:20.00 [150.0000-2000.0000]",
      "ASTMS + c NSI scantype2 msorder0 600.0000@act11:20.00 [150.0000-2000.0000]",
      "ASTMS + c NSI Full ms2 410.4365@hcd25.00 [150.0000-2000.0000]",
  };
  // MS order 0 is expected to classify as Ms3, not to be skipped.
  const ScanKind kinds[] = {ScanKind::Ms2, ScanKind::Ms3, ScanKind::Ms3, ScanKind::Ms2};
  PeakArray peaks;
  for (int scan = 1; scan <= 4; ++scan) {
    EXPECT_EQ(reader.scanFilter(scan), lines[scan - 1]);
    EXPECT_EQ(classifyScan(reader, scan, ScanFilterSettings()).kind, kinds[scan - 1]) << scan;
    reader.peakList(scan, peaks);
    EXPECT_EQ(peaks.size(), 2u);
  }
  expectPeaksMatchTheIndex(reader);
  const std::vector<std::string> notices = reader.takeNotices();
  // Two scans carry three unknown codes each, yet three notices are expected, in the order the
  // codes appear in the line.
  ASSERT_EQ(notices.size(), 3u);
  const char* const codes[] = {"scan type code 2", "MS order code 0", "activation code 11"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(
        notices[i].rfind(path + ": RAW version 66: " + codes[i] + " has no verified filter-line form", 0), 0u)
        << notices[i];
    // The loop composed the lines from scan 1 upwards, so scan 2 was the first to meet each code.
    EXPECT_NE(notices[i].find("(first: scan 2)"), std::string::npos) << notices[i];
  }
  EXPECT_NE(notices[2].find("\"act11\""), std::string::npos) << notices[2];
  // Taking the notices empties the list but does not forget the codes, so composing scan 3 again
  // adds nothing.
  reader.scanFilter(3);
  EXPECT_TRUE(reader.takeNotices().empty());
  // A new file starts with no codes noticed.
  ASSERT_EQ(reader.openFile(path), 0);
  // After reopening, scan 3 is the first line composed, so it has to raise all three notices by
  // itself.
  reader.scanFilter(3);
  EXPECT_EQ(reader.takeNotices().size(), 3u);
}

// A run header decimals value never seen (only 2, 3 and 4 are) composes lines with
// 2 decimals and one notice.
TEST_F(SyntheticRaw, UnseenDecimalsValueGivesTwoDecimalsAndANotice) {
  SynthFile f;
  // With two decimals 526.258 prints as 526.26, and the bounds 637.26 and 637.262 both print as
  // 637.26.
  f.decimals = 7;
  f.events = {srm(526.258, {{637.26, 637.262}})};
  f.scans = {centroids({{637.261f, 2.5f}})};
  const std::string path = write(f, "decimals.raw");
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(path), 0);
  EXPECT_EQ(reader.scanFilter(1), "+ c NSI SRM ms2 526.26 [637.26-637.26]");
  const auto notices = reader.takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(path + ": RAW version 66: filter-line decimals value 7 has no verified"),
            std::string::npos)
      << notices[0];
}

// Damage to the triple-quadrupole structures is refused naming the scan.
TEST_F(SyntheticRaw, DamagedTripleQuadStructuresAreRefused) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing and convert to
    // it.
    void (*damage)(SynthFile&);
    const char* cause;
  };
  // Segment 0 has two templates, so event 5 does not exist; buildRaw can still write the file
  // because eventOf falls back to an empty event. In the second case range 1 needs 9 points and
  // the profile is cut to 8.
  const Case cases[] = {
      {"template out of range", [](SynthFile& f) { f.scans[2].event = 5; }, "no event template 0/5"},
      {"profile longer than a range", [](SynthFile& f) { f.scans[1].profile.resize(8); },
       "mass range 1 does not fit the profile's 8 points"},
  };
  for (const Case& c : cases) {
    SynthFile f = templateFile();
    c.damage(f);
    const std::string path = write(f, std::string(c.name) + ".raw");
    // Opening and reading share one try block, so the refusal may come from either step.
    try {
      ThermoRawReader reader;
      reader.openFile(path);
      PeakArray peaks;
      for (int scan = 1; scan <= reader.scanCount(); ++scan) reader.peakList(scan, peaks);
      // Reached when no exception was thrown, which means the damaged file was accepted.
      ADD_FAILURE() << c.name << " was read";
    } catch (const ReaderError& e) {
      EXPECT_EQ(e.code(), ReaderError::BadData) << c.name;
      const std::string msg = e.what();
      EXPECT_NE(msg.find(path), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.cause), std::string::npos) << msg;
    }
  }
}

// Every fifth byte of the template-event file flipped in turn, checksum resealed: the
// reader reads the file or refuses it, never reading outside it or crashing.
TEST_F(SyntheticRaw, ResealedFlipsOfATripleQuadFileNeverEscapeTheChecks) {
  const std::vector<unsigned char> original = test::buildRaw(templateFile());
  int refused = 0, read = 0;
  for (std::size_t at = 0; at < original.size(); at += 5) {
    // A fresh copy for each position, so that flips do not add up and a file differs from the
    // original in one place besides its checksum.
    std::vector<unsigned char> b = original;
    b[at] ^= 0xFF;
    // Without this the stored checksum would no longer match the flipped bytes. Position 150 lies
    // in the checksum field, bytes 148 to 151, so there resealing restores the original file.
    test::reseal(b);
    try {
      readEveryScan(keep(b, "flip.raw"));
      ++read;
    } catch (const ReaderError&) {
      ++refused;
    }
  }
  // Both outcomes have to occur; a reader that refused or accepted every flip would otherwise pass
  // unnoticed.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace quillon
