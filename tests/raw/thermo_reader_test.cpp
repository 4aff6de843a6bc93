// The native Thermo RAW reader against ground truth beside each file: the
// reference conversions (mzML, mzXML) and the vendor library's filter texts.
#include "raw/thermo/thermo_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "raw/raw_file_reader.h"
#include "raw/thermo_raw_reader.h"
#include "thermo_reference.h"

namespace quillon {
namespace {

using test::ReferenceSpectrum;
using thermo::ThermoRawReader;

std::string dataFile(const std::string& name) { return std::string(QUILLON_TEST_DATA) + "/" + name; }

// The tolerance scales with the larger magnitude, so two zeros agree, while zero against another
// value fails for a rel below 1. With rel 1e-9 a value near 1000 may be off by 1e-6.
bool closeRelative(double a, double b, double rel) {
  return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b));
}

// Counts the points of `actual` that differ from `expected` (m/z relative tolerance,
// intensities exact); a length mismatch counts every point.
std::size_t peakMismatches(const PeakArray& actual, const std::vector<double>& mz,
                           const std::vector<double>& in, double mzRel) {
  // The larger length is returned so that an empty list against 5 expected points counts 5 misses
  // instead of passing with 0.
  if (actual.size() != mz.size() || mz.size() != in.size()) return std::max(actual.size(), mz.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (!closeRelative(actual[i].mz, mz[i], mzRel) || actual[i].intensity != in[i]) ++bad;
  return bad;
}

TEST(ThermoRawReader, SmallRawGivesTheSpectraOfItsReferenceConversion) {
  const auto reference = test::readReferenceMzml(dataFile("small.mzML"));
  auto reader = makeRawFileReader();  // chosen by content
  ASSERT_EQ(reader->openFile(dataFile("small.RAW")), 0);
  reader->selectStream(0, 1);
  ASSERT_EQ(reader->scanCount(), 48);
  ASSERT_EQ(reference.size(), 48u);
  PeakArray peaks;
  std::size_t points = 0;
  for (const ReferenceSpectrum& ref : reference) {
    const int scan = ref.scan;
    SCOPED_TRACE("scan " + std::to_string(scan));
    EXPECT_EQ(reader->scanFilter(scan), ref.filter);
    EXPECT_NEAR(reader->retentionTime(scan), ref.rtMinutes, 1e-9);
    const ScanHeader h = reader->scanHeader(scan);
    EXPECT_TRUE(closeRelative(h.totalIonCurrent, ref.tic, 1e-12)) << h.totalIonCurrent << " " << ref.tic;
    EXPECT_TRUE(closeRelative(h.basePeakMz, ref.basePeakMz, 1e-12)) << h.basePeakMz << " " << ref.basePeakMz;
    EXPECT_TRUE(closeRelative(h.basePeakIntensity, ref.basePeakIntensity, 1e-12));
    EXPECT_TRUE(
        closeRelative(reader->trailerValue(scan, "Ion Injection Time (ms):"), ref.injectionTime, 1e-9));
    const auto mono = ref.userParams.find("[Thermo Trailer Extra]Monoisotopic M/Z:");
    if (mono != ref.userParams.end()) {
      EXPECT_EQ(reader->trailerValue(scan, "Monoisotopic M/Z:"), std::stod(mono->second));
    }
    if (ref.msLevel == 2) {
      EXPECT_EQ(reader->trailerValue(scan, "Charge State:"), ref.charge);
    }
    // One buffer serves the scans in turn, so peakList must replace its contents; points left from
    // the previous scan would show up as a length mismatch.
    reader->peakList(scan, peaks);
    EXPECT_EQ(peakMismatches(peaks, ref.mz, ref.intensity, 1e-9), 0u);
    points += peaks.size();
  }
  // The fixed total keeps the per-scan checks from passing on lists that are empty on both sides.
  EXPECT_EQ(points, 305213u);
  EXPECT_EQ(reader->trailerValue(1, "Conversion Parameter A:"), 107533.0390625);
  EXPECT_NEAR(reader->trailerValue(1, "Conversion Parameter B:"), -347.450805664063, 1e-12);
  // An unknown label reads as 0.0 and raises no error, so a caller cannot tell a missing field
  // from one that holds zero.
  EXPECT_EQ(reader->trailerValue(1, "No Such Label:"), 0.0);
  EXPECT_EQ(reader->upperMassLimit(), 2000.0);
  // 2005-07-20 21:44:22.377 as an OLE automation date.
  EXPECT_NEAR(reader->creationDate(), 38553.0 + (21 * 3600 + 44 * 60 + 22.377) / 86400.0, 1e-9);
}

// The vendor library's filter texts and injection times (ScanStatsEx.txt).
struct VendorScan {
  int scan;
  double injection;
  std::string filter;
};

// Takes the scan number from the second tab-separated column, the injection time from the third
// and the filter from the last. Rows with fewer than 4 columns, blank ones included, are dropped.
// A file that cannot be opened gives an empty list, which the caller's size checks turn into a
// failure.
std::vector<VendorScan> readScanStats(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // header
  std::vector<VendorScan> out;
  while (std::getline(in, line)) {
    // std::getline strips only the line feed. A carriage return left by Windows line ends would
    // stay on the last column, the filter text, and break its comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() >= 4) out.push_back({std::stoi(cols[1]), std::stod(cols[2]), cols.back()});
  }
  return out;
}

TEST(ThermoRawReader, AngiotensinFilterLinesEqualTheVendorText) {
  for (const char* name : {"CID", "ETD", "ETciD-15", "HCD"}) {
    const std::string base = dataFile(std::string("raw/Angiotensin_325-") + name);
    SCOPED_TRACE(base);
    const auto vendor = readScanStats(base + "_ScanStatsEx.txt");
    ThermoRawReader reader;
    ASSERT_EQ(reader.openFile(base + ".raw"), 0);
    ASSERT_EQ(std::size_t(reader.scanCount()), vendor.size());
    // Pinned as well as compared, because two empty lists would satisfy the line above and skip
    // the loop.
    ASSERT_EQ(vendor.size(), 10u);
    // No acquisition date stored: the header's audit time stamp, 2018-09-26 09:1x UTC.
    EXPECT_NEAR(reader.creationDate(), 43369.0 + 9.3 / 24, 0.01);
    for (const VendorScan& v : vendor) {
      EXPECT_EQ(reader.scanFilter(v.scan), v.filter) << "scan " << v.scan;
      // 0.0005 is half a unit of the third decimal, the most that a value rounded to three
      // decimals can be off; the extra 1e-9 allows for binary rounding at that limit.
      EXPECT_NEAR(reader.trailerValue(v.scan, "Ion Injection Time (ms):"), v.injection, 0.0005 + 1e-9);
    }
  }
}

// The converters' selected-ion m/z: the trailer's monoisotopic m/z when set, else
// the first reaction's precursor.
double expectedPrecursor(ThermoRawReader& reader, int scan) {
  // trailerValue gives 0.0 both for a field that is not there and for one left at zero, so either
  // case falls through to the reaction.
  const double mono = reader.trailerValue(scan, "Monoisotopic M/Z:");
  if (mono > 0) return mono;
  const auto& reactions = reader.scanEvent(scan).reactions;
  return reactions.empty() ? 0.0 : reactions.front().precursorMz;
}

TEST(ThermoRawReader, ReallySmallGivesTheScansPrecursorsChargesAndPeaksOfItsConversion) {
  const auto reference = test::readReferenceMzml(dataFile("raw/really_small.mzml"));
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(dataFile("raw/really_small.raw")), 0);
  ASSERT_EQ(std::size_t(reader.scanCount()), reference.size());
  PeakArray peaks;
  int ms2 = 0;
  for (const ReferenceSpectrum& ref : reference) {
    SCOPED_TRACE("scan " + std::to_string(ref.scan));
    EXPECT_EQ(reader.scanFilter(ref.scan), ref.filter);
    EXPECT_NEAR(reader.retentionTime(ref.scan), ref.rtMinutes, 1e-9);
    if (ref.msLevel == 2) {
      ++ms2;
      // Without a monoisotopic m/z the reference writes the filter line's 4-decimal precursor.
      EXPECT_NEAR(expectedPrecursor(reader, ref.scan), ref.precursorMz, 0.5e-4 + 1e-9);
      EXPECT_EQ(reader.trailerValue(ref.scan, "Charge State:"), ref.charge);
    }
    reader.peakList(ref.scan, peaks);
    EXPECT_EQ(peakMismatches(peaks, ref.mz, ref.intensity, 1e-12), 0u);
  }
  // Makes sure that the precursor and charge checks above ran; a reference without MS2 scans would
  // skip them unnoticed.
  EXPECT_GT(ms2, 0);
}

// The mzXML reference holds the first 100 of 170 scans, dropped the centroids
// flagged 0x10 and stores 32-bit values.
TEST(ThermoRawReader, BsaGivesTheScansPrecursorsChargesAndPeaksOfItsConversion) {
  const auto reference = test::readReferenceMzxml(dataFile("raw/BSA_min_23.mzXML"));
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(dataFile("raw/BSA_min_23.raw")), 0);
  ASSERT_EQ(reader.version(), 64u);
  ASSERT_EQ(reader.scanCount(), 170);
  ASSERT_EQ(reference.size(), 100u);
  std::size_t flagged = 0;
  for (const ReferenceSpectrum& ref : reference) {
    SCOPED_TRACE("scan " + std::to_string(ref.scan));
    if (ref.msLevel == 2) {
      EXPECT_NEAR(expectedPrecursor(reader, ref.scan), ref.precursorMz, 1e-9 * ref.precursorMz);
      EXPECT_EQ(reader.trailerValue(ref.scan, "Charge State:"), ref.charge);
    }
    // packetPeaks is used in place of peakList because the flags are needed; flags[i] belongs to
    // centroids[i], so both are walked with one index.
    const thermo::PacketPeaks& packet = reader.packetPeaks(ref.scan);
    PeakArray kept;
    for (std::size_t i = 0; i < packet.centroids.size(); ++i) {
      if (packet.flags[i] & 0x10) {
        ++flagged;
      } else {
        // The m/z is narrowed to float to match the 32-bit values of the reference, which allows
        // the zero tolerance below. 500.1, for instance, becomes about 500.1000061, and the
        // unrounded double would count as a mismatch.
        kept.push_back({float(packet.centroids[i].mz), packet.centroids[i].intensity});
      }
    }
    EXPECT_EQ(peakMismatches(kept, ref.mz, ref.intensity, 0.0), 0u);
  }
  EXPECT_GT(flagged, 0u);
}

// The reference (converted with peak picking, flagged peaks kept) holds the
// stored centroid list of each FT profile scan.
TEST(ThermoRawReader, PolaritySwitchingFileAlternatesPolarity) {
  const auto reference = test::readReferenceMzml(dataFile("raw/ginkgotoxin-ms-switching_out.mzML"));
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(dataFile("raw/ginkgotoxin-ms-switching.raw")), 0);
  ASSERT_EQ(reader.scanCount(), 32);
  ASSERT_EQ(reference.size(), 32u);
  for (int scan = 1; scan <= 32; ++scan) {
    const std::string filter = reader.scanFilter(scan);
    EXPECT_EQ(filter.substr(0, 7), scan % 2 ? "FTMS - " : "FTMS + ") << scan;
    const ReferenceSpectrum& ref = reference[std::size_t(scan) - 1];
    EXPECT_EQ(filter, ref.filter);
    EXPECT_EQ(peakMismatches(reader.packetPeaks(scan).centroids, ref.mz, ref.intensity, 0.0), 0u) << scan;
  }
}

TEST(ThermoRawReader, EmptyAndSingleScanFilesOpen) {
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(dataFile("raw/thermo.raw")), 0);
  EXPECT_EQ(reader.scanCount(), 0);
  try {
    reader.retentionTime(1);
    FAIL() << "scan 1 of an empty file was read";
  } catch (const ReaderError& e) {
    EXPECT_EQ(e.code(), ReaderError::BadScan);
  }
  // The same reader opens a second file without closeFile in between, so openFile has to replace
  // what it kept from the first. The version and count below would expose leftovers.
  ASSERT_EQ(reader.openFile(dataFile("raw/C2-6.raw")), 0);
  EXPECT_EQ(reader.version(), 62u);
  EXPECT_EQ(reader.scanCount(), 1);
  EXPECT_EQ(reader.scanFilter(1), "FTMS + p NSI Full ms [50.00-1000.00]");
  PeakArray peaks;
  reader.peakList(1, peaks);
  EXPECT_FALSE(peaks.empty());
}

// Published facts about small2.RAW (version 66, Orbitrap Velos Pro).
TEST(ThermoRawReader, Small2Version66Facts) {
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(dataFile("small2.RAW")), 0);
  EXPECT_EQ(reader.version(), 66u);
  ASSERT_EQ(reader.scanCount(), 95);
  EXPECT_EQ(reader.scanFilter(1), "FTMS + p NSI Full ms [350.00-1200.00]");
  EXPECT_EQ(reader.scanFilter(2), "ITMS + c NSI d w Full ms2 398.54@cid35.00 [95.00-1210.00]");
  PeakArray peaks;
  reader.peakList(2, peaks);
  ASSERT_EQ(peaks.size(), 196u);
  EXPECT_NEAR(peaks[0].mz, 116.0264, 1e-4);
  EXPECT_NEAR(peaks[0].intensity, 12.1, 0.05);
  EXPECT_EQ(reader.trailerValue(2, "Charge State:"), 3);
  EXPECT_EQ(reader.trailerValue(2, "Ion Injection Time (ms):"), 50);
  EXPECT_NEAR(reader.trailerValue(2, "Monoisotopic M/Z:"), 398.5411, 1e-4);
  EXPECT_NEAR(reader.trailerValue(17, "Monoisotopic M/Z:"), 604.759, 1e-3);
  EXPECT_EQ(reader.trailerValue(17, "Charge State:"), 2);
  int ms1 = 0;
  for (int scan = 1; scan <= 95; ++scan)
    ms1 += reader.scanFilter(scan) == "FTMS + p NSI Full ms [350.00-1200.00]";
  EXPECT_EQ(ms1, 46);
}

// Median distance (ppm) between the log-parabola apex of each strong FT profile
// peak and the nearest stored centroid: a check of the frequency-to-m/z conversion
// and the chunk shifts that needs no converter.
double medianApexError(ThermoRawReader& reader) {
  std::vector<double> errors;
  for (int scan = 1; scan <= reader.scanCount(); ++scan) {
    const thermo::PacketPeaks& p = reader.packetPeaks(scan);
    // Only profile scans that also carry centroids and conversion coefficients can be measured.
    // The check for centroids matters further down: without one, best would stay at 1e9 and
    // distort the median.
    if (!p.isProfile || p.centroids.empty() || reader.scanEvent(scan).coefficients.empty()) continue;
    const PeakArray& pr = p.profile;
    // Each candidate needs a neighbour on both sides. Writing i + 1 < pr.size() avoids pr.size() -
    // 1, which would wrap to a huge value for an empty profile.
    for (std::size_t i = 1; i + 1 < pr.size(); ++i) {
      // The left test is strict and the right one is not, so a flat top counts once: in 1e4, 2e4,
      // 2e4, 1e4 only the first 2e4 is taken. Neighbours must be above zero because their
      // logarithms are taken next.
      if (pr[i].intensity < 1e4 || pr[i].intensity <= pr[i - 1].intensity ||
          pr[i].intensity < pr[i + 1].intensity || pr[i - 1].intensity <= 0 || pr[i + 1].intensity <= 0)
        continue;
      const double y0 = std::log(pr[i - 1].intensity), y1 = std::log(pr[i].intensity),
                   y2 = std::log(pr[i + 1].intensity);
      // Vertex of the parabola through the three logarithms, in grid steps from the middle point,
      // times the mean spacing to the neighbours. Logarithms 1, 3 and 2 give 0.5 * (1 - 2) / (1 -
      // 6 + 2), about 0.17 steps to the right. The middle point stands above the left one and not
      // below the right one, which makes the denominator negative.
      const double apex = pr[i].mz + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2) * (pr[i + 1].mz - pr[i - 1].mz) / 2;
      double best = 1e9;
      for (const PeakPoint& c : p.centroids) best = std::min(best, std::fabs(c.mz - apex));
      errors.push_back(best / apex * 1e6);
    }
  }
  // A run in which no peak could be measured returns a value above the limits used below, so it
  // fails instead of passing as a perfect 0.
  if (errors.empty()) return 1e9;
  // nth_element puts just the middle value in its place, which is all that is read. For an even
  // count this is the upper of the two middle values, index 2 of 4.
  std::nth_element(errors.begin(), errors.begin() + std::ptrdiff_t(errors.size() / 2), errors.end());
  return errors[errors.size() / 2];
}

TEST(ThermoRawReader, FtProfileApexesFallOnTheStoredCentroids) {
  const struct {
    const char* file;
    double medianPpm;  // 4, 7 and 5 conversion coefficients; v57, v62, v64, v66
  } cases[] = {{"small.RAW", 0.1},
               {"raw/C2-6.raw", 0.1},
               {"raw/BSA_min_23.raw", 0.1},
               {"small2.RAW", 0.1},
               {"raw/Angiotensin_325-HCD.raw", 0.1},
               {"raw/ginkgotoxin-ms-switching.raw", 0.2}};
  for (const auto& c : cases) {
    ThermoRawReader reader;
    ASSERT_EQ(reader.openFile(dataFile(c.file)), 0);
    EXPECT_LT(medianApexError(reader), c.medianPpm) << c.file;
  }
}

TEST(ThermoRawReader, ProfileScansAverageOnOneGrid) {
  ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(dataFile("small.RAW")), 0);
  PeakArray one, avg;
  reader.peakList(1, one);
  reader.averagedPeakList(1, 1, "FTMS + p", 0.0, avg);
  ASSERT_EQ(avg.size(), one.size());
  // Every 97th point is compared, and just its intensity; the size check above keeps avg[i] in
  // range.
  for (std::size_t i = 0; i < one.size(); i += 97) EXPECT_DOUBLE_EQ(avg[i].intensity, one[i].intensity);
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// What a scan reads as: filter line, retention time, a trailer value and its peaks.
struct ScanReading {
  std::string filter;
  double rt = 0.0;
  double charge = 0.0;
  PeakArray peaks;
  // Exact comparison works here because both sides decode the same bytes with the same code. The
  // sizes are compared first, since std::equal with three iterators takes the second range to be
  // at least as long as the first.
  bool operator==(const ScanReading& o) const {
    return filter == o.filter && rt == o.rt && charge == o.charge && peaks.size() == o.peaks.size() &&
           std::equal(peaks.begin(), peaks.end(), o.peaks.begin(),
                      [](const PeakPoint& a, const PeakPoint& b) {
                        return a.mz == b.mz && a.intensity == b.intensity;
                      });
  }
};

ScanReading readScan(RawFileReader& reader, int scan) {
  ScanReading r;
  r.filter = reader.scanFilter(scan);
  r.rt = reader.retentionTime(scan);
  r.charge = reader.trailerValue(scan, "Charge State:");
  reader.peakList(scan, r.peaks);
  return r;
}

// Index entries and per-scan events are read on demand: scans taken backwards and
// in long jumps (across blocks of entries and between kept event positions) read
// as a walk in scan order reads them.
TEST(ThermoRawReader, ScansReadInAnyOrderAsInScanOrder) {
  for (const char* name : {"/raw/Blank04_29Mar17_Smeagol.raw", "/small.RAW", "/small2.RAW"}) {
    SCOPED_TRACE(name);
    ThermoRawReader reader;
    ASSERT_EQ(reader.openFile(std::string(QUILLON_TEST_DATA) + name), 0);
    const int n = reader.scanCount();
    std::vector<ScanReading> inOrder;
    for (int scan = 1; scan <= n; ++scan) inOrder.push_back(readScan(reader, scan));
    std::vector<int> order;
    for (int scan = n; scan >= 1; --scan) order.push_back(scan);
    // Steps of 1031 modulo n: with 48 scans the order is 1, 24, 47, 22 and so on. 1031 is prime,
    // so each scan comes up once unless n is a multiple of it. The 64-bit product keeps k * 1031
    // from overflowing int.
    for (int k = 0; k < n; ++k) order.push_back(1 + int((std::int64_t(k) * 1031) % n));
    for (const int scan : order) {
      SCOPED_TRACE("scan " + std::to_string(scan));
      ASSERT_TRUE(readScan(reader, scan) == inOrder[std::size_t(scan - 1)]);
    }
  }
}

}  // namespace
}  // namespace quillon
