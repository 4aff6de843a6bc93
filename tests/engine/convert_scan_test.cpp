// One scan into a spectrum: routing, every filter, charge states.
#include "engine/convert_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "raw/charge.h"
#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

// Runs one scan through readScan and convertRead. Settings, reader and buffers are members that
// outlast a call, so a test can convert several times, change settings in between and look at the
// newest spectrum.
struct ScanFixture {
  ConversionSettings s;
  ScriptedReader reader;
  std::array<SpectrumCollection, OutputKindCount> buffers;

  // The scan replaces the script of run.mzML, so it has scan number 1 whatever its retention time.
  // A dropped scan comes back as OutputKindCount, while kept spectra pile up in the buffers from
  // one call to the next.
  OutputKind convert(const Scan& scan) {
    reader.files["run.mzML"] = {scan};
    reader.openFile("run.mzML");
    // The filters are built from the settings on each call, so a setting changed between two
    // conversions takes effect in the second.
    ScanContext ctx{s, reader, buffers, s.scanFilters(), 2000.0, nullptr, {}, {}};
    // Takes ctx.filters, so the context has to exist first. The fifth value is true when MS2
    // records are kept and MGF output is on as well.
    const ScanReading how{s, ctx.filters, false, false, keepsRecords(s, OutMs2) && s.outputMgf != 0, false};
    ScanRead read;
    readScan(reader, how, 1, scan.rt, read);
    return convertRead(ctx, read).kept;
  }
  // Gives the last spectrum added for that kind. Call it after a conversion that kept one: with a
  // count of 0 the index would be -1.
  const Spectrum& kept(OutputKind kind) {
    return buffers[kind].spectrumAt(buffers[kind].spectrumCount() - 1);
  }
};

using Charges = std::vector<std::pair<int, double>>;

// One row of the charge table. The setup runs on a fixture with MS2 output already on and on the
// default MS2 scan, so a row states just what differs from that.
struct ChargeCase {
  const char* name;
  std::function<void(ConversionSettings&, Scan&)> setup;
  Charges expected;  // empty: the scan is dropped
};

// Keeps the order of the charge states, because the test compares them position by position.
Charges chargesOf(const Spectrum& s) {
  Charges out;
  for (const ChargeState& c : s.chargeStates) out.emplace_back(c.charge, c.mass);
  return out;
}

// The expected masses are those of the singly protonated ion, z * m/z - (z - 1) * p. At the
// default precursor of 500, charge 2 gives 1000 - p and charge 3 gives 1500 - 2p. The +1 row
// expects nothing because its mass of 500 lies below the lower bound of 700.
TEST(ConvertScan, ChargeStatesFollowTheOptionsAndTheMassWindow) {
  const double p = ProtonMass;
  const auto screenedZero = [](Scan& scan) { scan.peaks = ladder(80, 450.0); };  // peaks past precursor + 20
  const ChargeCase cases[] = {
      {"all options off", [](ConversionSettings&, Scan&) {}, {{2, 1000 - p}, {3, 1500 - 2 * p}}},
      {"screening says +1, below 700", [](ConversionSettings& s, Scan&) { s.chargeScreening = 1; }, {}},
      {"screening says unknown, +4 on",
       [&](ConversionSettings& s, Scan& scan) {
         // Charge 4 joins the two candidates 2 and 3 instead of replacing them; its mass is 4 *
         // 500 - 3p.
         s.chargeScreening = s.considerCharge4 = 1;
         screenedZero(scan);
       },
       {{2, 1000 - p}, {3, 1500 - 2 * p}, {4, 2000 - 3 * p}}},
      {"+4 and +5 on",
       [&](ConversionSettings& s, Scan& scan) {
         s.chargeScreening = s.considerCharge4 = s.considerCharge5 = 1;
         screenedZero(scan);
       },
       {{2, 1000 - p}, {3, 1500 - 2 * p}, {4, 2000 - 3 * p}, {5, 2500 - 4 * p}}},
      {"+5 on without +4",
       [&](ConversionSettings& s, Scan& scan) {
         // The options for +4 and +5 work independently, so the list goes from 3 straight to 5.
         s.chargeScreening = s.considerCharge5 = 1;
         screenedZero(scan);
       },
       {{2, 1000 - p}, {3, 1500 - 2 * p}, {5, 2500 - 4 * p}}},
      {"known +6 refused",
       [](ConversionSettings& s, Scan& scan) {
         // A known charge that is refused drops the whole scan; there is no fallback to the
         // candidates 2 and 3.
         s.chargeFromPrecursor = 1;
         scan.trailer["Charge State:"] = 6;
       },
       {}},
      {"known +6 allowed",
       [](ConversionSettings& s, Scan& scan) {
         // With the extra option the same charge is accepted and is the one state listed: 6 * 500
         // - 5p = 3000 - 5p.
         s.chargeFromPrecursor = s.allowChargeAbove5 = 1;
         scan.trailer["Charge State:"] = 6;
       },
       {{6, 3000 - 5 * p}}},
      {"monoisotopic m/z for a known charge",
       [](ConversionSettings& s, Scan& scan) {
         s.chargeFromPrecursor = s.usePrecursorMonoMz = 1;
         // The filter line and the trailer disagree on purpose. From 499.8 the mass is 999.6 - p,
         // from 500.3 it would be 1000.6 - p, so the test can tell which of the two was used.
         scan.filter = ms2Line(500.3);
         scan.trailer["Charge State:"] = 2;
         scan.trailer["Monoisotopic M/Z:"] = 499.8;
       },
       {{2, 2 * 499.8 - p}}},
      {"mass equal to the lower bound",
       [](ConversionSettings& s, Scan& scan) {
         s.chargeFromPrecursor = 1;
         // At charge 1 the mass equals the m/z, so it is exactly 800, the bound itself. The scan
         // is dropped, which makes the lower bound exclusive.
         s.ms2MinMH = 800;
         scan.filter = ms2Line(800.0);
         scan.trailer["Charge State:"] = 1;
       },
       {}},
      {"mass equal to the upper bound",
       [](ConversionSettings& s, Scan& scan) {
         s.chargeFromPrecursor = 1;
         // The upper bound is exclusive too: a mass of exactly 800 does not pass a maximum of 800.
         s.ms2MaxMH = 800;
         scan.filter = ms2Line(800.0);
         scan.trailer["Charge State:"] = 1;
       },
       {}},
      {"74 peaks under the minimum of 75",
       [](ConversionSettings& s, Scan& scan) {
         // Charge and mass are the ones accepted in the next row, so the peak count is the one
         // reason left for dropping this scan.
         s.chargeFromPrecursor = 1;
         scan.trailer["Charge State:"] = 2;
         scan.peaks = ladder(74);
       },
       {}},
      {"75 peaks reach the minimum",
       [](ConversionSettings& s, Scan& scan) {
         s.chargeFromPrecursor = 1;
         scan.trailer["Charge State:"] = 2;
         // The minimum itself is enough: 75 peaks pass where 74 do not.
         scan.peaks = ladder(75);
       },
       {{2, 1000 - p}}},
  };
  for (const ChargeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so neither settings nor spectra of an earlier row reach this
    // one.
    ScanFixture f;
    f.s.outputMs2 = 1;
    Scan scan = ms2Scan(1.0);
    c.setup(f.s, scan);
    const OutputKind kind = f.convert(scan);
    // An empty list stands for a dropped scan. The loop goes on from here because kept() would
    // have no spectrum to return.
    if (c.expected.empty()) {
      EXPECT_EQ(kind, OutputKindCount);
      EXPECT_EQ(f.buffers[OutMs2].spectrumCount(), 0);
      continue;
    }
    ASSERT_EQ(kind, OutMs2);
    const Charges got = chargesOf(f.kept(OutMs2));
    // Stops at a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.expected[i].first);
      // The masses come from floating point arithmetic and get a small tolerance, whereas the
      // charges have to match exactly.
      EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9);
    }
  }
}

// The monoisotopic m/z goes into the charge state's mass alone. The spectrum still reports the
// 500.3 of the filter line as its precursor.
TEST(ConvertScan, MonoisotopicMzLeavesThePrecursorOnTheSpectrum) {
  ScanFixture f;
  f.s.outputMs2 = f.s.chargeFromPrecursor = f.s.usePrecursorMonoMz = 1;
  Scan scan = ms2Scan(1.0, 500.3);
  scan.trailer["Charge State:"] = 2;
  scan.trailer["Monoisotopic M/Z:"] = 499.8;
  ASSERT_EQ(f.convert(scan), OutMs2);
  EXPECT_DOUBLE_EQ(f.kept(OutMs2).precursorMz, 500.3);
}

// With chargeFromPrecursor on, an MS2 scan with a known charge gets a single state. The MS3 scan
// here has charge 3 in its trailer and still gets both 2 and 3.
TEST(ConvertScan, Ms3ScansAlwaysTakeTheCandidateCharges) {
  ScanFixture f;
  f.s.outputMs3 = f.s.chargeFromPrecursor = 1;
  Scan scan = ms2Scan(1.0);
  // The line names two precursors, one for each isolation step. The spectrum has to take the last
  // one, 500.00, and not 600.00.
  scan.filter = "ITMS + c ESI d Full ms3 600.00@cid35.00 500.00@cid35.00 [110.00-2000.00]";
  scan.trailer["Charge State:"] = 3;
  ASSERT_EQ(f.convert(scan), OutMs3);
  const Charges got = chargesOf(f.kept(OutMs3));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 2);
  EXPECT_EQ(got[1].first, 3);
  EXPECT_DOUBLE_EQ(f.kept(OutMs3).precursorMz, 500.0);
}

// The scan's kind settles this, so the output check has to come before the peaks are read; a later
// check would leave an entry in peakCalls.
TEST(ConvertScan, Ms2ScanWithOnlyMs3OutputIsDroppedWithoutFetchingPeaks) {
  ScanFixture f;
  f.s.outputMs3 = 1;
  EXPECT_EQ(f.convert(ms2Scan(1.0)), OutputKindCount);
  EXPECT_TRUE(f.reader.peakCalls.empty());
}

// Unlike a charge row, this one brings its whole scan, and its setup changes settings alone. An
// expected kind of OutputKindCount means that the scan is not kept.
struct FilterCase {
  const char* name;
  std::function<void(ConversionSettings&)> setup;
  Scan scan;
  OutputKind expected;
};

TEST(ConvertScan, EveryFilterOfTheScanRouting) {
  // Most rows come in pairs that differ in one point. The u before the Z separates ultra zoom from
  // zoom, an SRM line goes to its own kind although it also contains ms2, and an empty line is
  // dropped even with MS1 and MS2 output on.
  const FilterCase cases[] = {
      {"MS1 kept", [](ConversionSettings& s) { s.outputMs1 = 1; }, ms1Scan(1), OutMs1},
      {"MS1 output off", [](ConversionSettings& s) { s.outputMs2 = 1; }, ms1Scan(1), OutputKindCount},
      {"custom text absent",
       [](ConversionSettings& s) {
         // MS1 output is on, so the missing text alone drops the scan: its filter line contains
         // FTMS but not ITMS.
         s.outputMs1 = s.customFileEnabled = 1;
         s.customFilterText = "ITMS";
       },
       ms1Scan(1), OutputKindCount},
      {"custom text present",
       [](ConversionSettings& s) {
         s.outputMs1 = s.customFileEnabled = 1;
         s.customFilterText = "FTMS";
       },
       ms1Scan(1), OutMs1},
      {"filter text absent",
       [](ConversionSettings& s) {
         s.outputMs1 = s.filterTextEnabled = 1;
         s.filterText = "ITMS";
       },
       ms1Scan(1), OutputKindCount},
      {"filter text present",
       [](ConversionSettings& s) {
         s.outputMs1 = s.filterTextEnabled = 1;
         // The text may stand anywhere in the filter line and may contain a blank.
         s.filterText = "p ESI";
       },
       ms1Scan(1), OutMs1},
      {"zoom scan", [](ConversionSettings& s) { s.outputZs = 1; },
       Scan{1, "ITMS + p ESI Z ms [400.00-410.00]", ladder(3, 401), {}, {}}, OutZs},
      {"ultra zoom scan", [](ConversionSettings& s) { s.outputUzs = 1; },
       Scan{1, "ITMS + p ESI u Z ms [400.00-410.00]", ladder(3, 401), {}, {}}, OutUzs},
      {"ultra zoom scan is no zoom scan", [](ConversionSettings& s) { s.outputZs = 1; },
       Scan{1, "ITMS + p ESI u Z ms [400.00-410.00]", ladder(3, 401), {}, {}}, OutputKindCount},
      {"SRM", [](ConversionSettings& s) { s.outputSrm = 1; },
       Scan{1, "TSQ + c ESI SRM ms2 500.250@cid35.00 [300.00-310.00]", ladder(3, 300), {}, {}}, OutSrm},
      {"unclassified line", [](ConversionSettings& s) { s.outputMs1 = s.outputMs2 = 1; },
       Scan{1, "", ladder(3), {}, {}}, OutputKindCount},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFixture f;
    // Has to come before convert(), which builds the filters from the settings.
    c.setup(f.s);
    EXPECT_EQ(f.convert(c.scan), c.expected);
  }
}

// With a window of 400 to 401 the peaks exactly on both ends stay, while 399.5 and 401.5 go.
TEST(ConvertScan, MzWindowIsInclusiveAndEmptySpectraOfAlwaysKeptKindsStay) {
  ScanFixture f;
  f.s.outputMs1 = 1;
  f.s.mzMin = 400;
  f.s.mzMax = 401;
  Scan scan = ms1Scan(1);
  scan.peaks = {{399.5, 1}, {400.0, 2}, {401.0, 3}, {401.5, 4}};
  ASSERT_EQ(f.convert(scan), OutMs1);
  const auto& peaks = f.kept(OutMs1).peaks;
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_EQ(peaks[0].mz, 400.0);
  EXPECT_EQ(peaks[1].mz, 401.0);

  // The one peak lies above the new maximum of 2000, so none is left, and the MS1 spectrum is kept
  // all the same.
  scan.peaks = {{2500.0, 1}};
  f.s.mzMax = 2000;
  ASSERT_EQ(f.convert(scan), OutMs1);
  EXPECT_TRUE(f.kept(OutMs1).peaks.empty());

  // MS1 output stays on, so the new filter line alone sends the scan to the zoom buffer, again
  // without any peak.
  f.s.outputZs = 1;
  scan.filter = "ITMS + p ESI Z ms [400.00-410.00]";
  ASSERT_EQ(f.convert(scan), OutZs);
  EXPECT_TRUE(f.kept(OutZs).peaks.empty());
}

TEST(ConvertScan, FillsScanValuesAndSrmPrecursor) {
  ScanFixture f;
  f.s.outputSrm = 1;
  Scan scan{12.5, "TSQ + c ESI SRM ms2 500.250@cid35.00 [300.00-310.00]", {{300.5, 1234.5}}, {}, {}};
  scan.trailer = {{"Ion Injection Time (ms):", 12.25},
                  {"Conversion Parameter A:", -0.0123},
                  {"Conversion Parameter B:", 2.5}};
  // The total of 9876.5 differs from the sum of the peaks, 1234.5, so a total added up from the
  // peaks instead of taken from the header would fail.
  scan.header = {9876.5, 300.5, 1234.5};
  ASSERT_EQ(f.convert(scan), OutSrm);
  const Spectrum& s = f.kept(OutSrm);
  EXPECT_EQ(s.firstScan, 1);
  EXPECT_EQ(s.lastScan, 1);
  EXPECT_EQ(s.scanKind, ScanKind::Srm);
  EXPECT_FLOAT_EQ(s.retentionTime, 12.5f);
  // An SRM spectrum takes its precursor from the filter line, where it stands as 500.250.
  EXPECT_DOUBLE_EQ(s.precursorMz, 500.25);
  EXPECT_FLOAT_EQ(s.ionInjectionTime, 12.25f);
  // Compared as a double: -0.0123 has no exact float, so a detour through one would show here.
  EXPECT_DOUBLE_EQ(s.conversionA, -0.0123);
  EXPECT_DOUBLE_EQ(s.conversionB, 2.5);
  EXPECT_DOUBLE_EQ(s.totalIonCurrent, 9876.5);
  EXPECT_DOUBLE_EQ(s.basePeakMz, 300.5);
  EXPECT_FLOAT_EQ(s.basePeakIntensity, 1234.5f);
  ASSERT_EQ(s.peaks.size(), 1u);
  EXPECT_FLOAT_EQ(s.peaks[0].intensity, 1234.5f);
}

// MS2 output is on as well, to show that the scan's own kind decides and not the set of outputs
// asked for.
TEST(ConvertScan, Ms1SpectraNeverCarryAPrecursor) {
  ScanFixture f;
  f.s.outputMs1 = f.s.outputMs2 = 1;
  ASSERT_EQ(f.convert(ms1Scan(1)), OutMs1);
  EXPECT_EQ(f.kept(OutMs1).precursorMz, 0.0);
  EXPECT_TRUE(f.kept(OutMs1).chargeStates.empty());
}

}  // namespace
}  // namespace quillon::engine_test
