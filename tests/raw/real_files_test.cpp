// Reading the real files of tests/data. Expected values were read from the XML
// with independent tools (xml.etree, base64, zlib), not with these readers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "raw/raw_file_reader.h"
#include "raw/scan_kind.h"

namespace quillon {
namespace {

std::string dataFile(const char* name) { return std::string(QUILLON_TEST_DATA) + "/" + name; }

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one. After a failed open the test goes on with the reader it got.
std::unique_ptr<RawFileReader> openReader(const char* name) {
  auto reader = makeRawFileReader();
  EXPECT_EQ(reader->openFile(dataFile(name)), 0);
  reader->selectStream(0, 1);
  return reader;
}

// What one scan must read as. A null filter skips the filter comparison, and a mono or charge of 0
// stands for a value the scan does not have, since that is how a missing trailer value reads.
// Checking the peak count with the first and last peak catches a shifted or cut array without
// listing thousands of peaks.
struct ScanCase {
  int scan;
  const char* filter;
  double minutes;
  double tic;
  double baseMz;
  double baseIntensity;
  double mono;
  int charge;
  std::size_t peaks;
  PeakPoint first;
  PeakPoint last;
};

// Compares one scan through the whole reader interface. peakTolerance is a fraction of the
// expected value and applies to the peaks alone; 0.0 demands an exact m/z. Header and trailer
// values are held to the same strictness for each encoding.
void expectScan(RawFileReader& reader, const ScanCase& c, double peakTolerance) {
  SCOPED_TRACE("scan " + std::to_string(c.scan));
  if (c.filter) {
    EXPECT_EQ(reader.scanFilter(c.scan), c.filter);
  }
  EXPECT_NEAR(reader.retentionTime(c.scan), c.minutes, 1e-9);
  ScanHeader header = reader.scanHeader(c.scan);
  EXPECT_DOUBLE_EQ(header.totalIonCurrent, c.tic);
  EXPECT_DOUBLE_EQ(header.basePeakMz, c.baseMz);
  EXPECT_DOUBLE_EQ(header.basePeakIntensity, c.baseIntensity);
  EXPECT_DOUBLE_EQ(reader.trailerValue(c.scan, "Monoisotopic M/Z:"), c.mono);
  EXPECT_EQ(reader.trailerValue(c.scan, "Charge State:"), c.charge);
  PeakArray peaks;
  reader.peakList(c.scan, peaks);
  // Leaves this function on a mismatch, but the calling test carries on with its next scan.
  ASSERT_EQ(peaks.size(), c.peaks);
  // An empty array has no front or back to compare.
  if (peaks.empty()) return;
  EXPECT_NEAR(peaks.front().mz, c.first.mz, c.first.mz * peakTolerance);
  // The fixed 1e-9 keeps some tolerance where the expected intensity is 0, as at both ends of scan
  // 1.
  EXPECT_NEAR(peaks.front().intensity, c.first.intensity, c.first.intensity * peakTolerance + 1e-9);
  EXPECT_NEAR(peaks.back().mz, c.last.mz, c.last.mz * peakTolerance);
  EXPECT_NEAR(peaks.back().intensity, c.last.intensity, c.last.intensity * peakTolerance + 1e-9);
}

// MzxmlScans picks these rows by index and pairs them with its own times, so their order matters:
// scans 1, 3, 4 and 48.
const ScanCase SmallScans[] = {
    {1, "FTMS + p ESI Full ms [200.00-2000.00]", 0.004935, 1.5245068e07, 810.415283203125, 1.471973875e06, 0, 0,
     19913, {200.00018816645024, 0.0}, {1999.9857293095915, 0.0}},
    {3, "ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]", 0.011218333333, 5.86279e05, 736.637084960938,
     1.61140859375e05, 0, 0, 485, {231.3888397216797, 26.54511260986328}, {1560.7198486328125, 22.973094940185547}},
    {4, "ITMS + c ESI d Full ms2 837.34@cid35.00 [220.00-1685.00]", 0.022838333333, 4.4157015625e05,
     780.535888671875, 29161.8984375, 0, 0, 1006, {236.0470428466797, 11.674492835998535},
     {1636.433349609375, 19.644617080688477}},
    {48, "ITMS + c ESI d Full ms2 882.54@cid35.00 [230.00-1780.00]", 0.487236666667, 77939.0078125, 751.390747070313,
     13049.5205078125, 0, 0, 636, {251.11233520507812, 13.362923622131348}, {1743.3612060546875, 3.192361354827881}},
};

TEST(RealFiles, SmallMzmlScans) {
  for (const char* name : {"small.mzML", "small.zlib.mzML"}) {
    SCOPED_TRACE(name);
    auto reader = openReader(name);
    EXPECT_EQ(reader->scanCount(), 48);
    for (const ScanCase& c : SmallScans) expectScan(*reader, c, 0.0);
  }
}

TEST(RealFiles, NumpressWithinItsTolerance) {
  auto reader = openReader("small.numpress.mzML");
  EXPECT_EQ(reader->scanCount(), 48);
  // The same fraction also applies to m/z here, which is loose: about 0.05 at 231.
  // SameSpectraInEveryEncoding holds the numpress m/z values to 1e-6.
  for (const ScanCase& c : SmallScans) expectScan(*reader, c, 2e-4);  // slof keeps about 4 digits
}

TEST(RealFiles, MzxmlScans) {
  // Retention times are stored in seconds here ("PT0.2961S").
  const double minutes[] = {0.2961 / 60, 0.6731 / 60, 0, 29.2342 / 60};
  for (const char* name : {"small.zlib.mzXML", "small.filterline.zlib.mzXML"}) {
    SCOPED_TRACE(name);
    bool filterLines = std::string(name).find("filterline") != std::string::npos;
    auto reader = openReader(name);
    EXPECT_EQ(reader->scanCount(), 48);
    // Row 2, scan 4, is left out because its entry in minutes is a filler 0.
    for (int i : {0, 1, 3}) {
      // A copy, because the table is shared with the other tests and the time and filter differ
      // for this format.
      ScanCase c = SmallScans[i];
      c.minutes = minutes[i];
      if (!filterLines) c.filter = nullptr;
      expectScan(*reader, c, 0.0);
    }
    if (!filterLines) {
      // A composed line names no analyzer, ionization or "d", and its range comes from the scan's
      // lowest and highest m/z: 1999.9857 prints as 1999.99 where the instrument's own line says
      // 2000.00.
      EXPECT_EQ(reader->scanFilter(1), "+ p Full ms [200.00-1999.99]");
      EXPECT_EQ(reader->scanFilter(3), "+ c Full ms2 810.79@cid35.00 [231.39-1560.72]");
    }
  }
}

TEST(RealFiles, ThreeTestScansKeepTheirScanNumbers) {
  auto reader = openReader("three_test_scans.mzML");
  // The count is the highest scan number, not the number of spectra, so that scans keep the
  // numbers in their ids.
  ASSERT_EQ(reader->scanCount(), 10016);
  expectScan(*reader, {10014, "FTMS + p NSI Full lock ms [350.00-1500.00]", 22.12829, 18161617000.0, 562.7411,
                       502212380.0, 0, 0, 27826, {346.521240234375, 0.0}, {1515.1590576171875, 0.0}}, 0.0);
  expectScan(*reader, {10015, "FTMS + p NSI d Full ms2 562.74@hcd27.00 [100.00-1165.00]", 22.132753, 3704253200.0,
                       646.30896, 69120100.0, 562.739745982435, 2, 3493, {99.0053482055664, 0.0},
                       {1176.8787841796875, 0.0}}, 0.0);
  // Scans without a spectrum: empty, Skip, time of the nearest earlier spectrum.
  for (int scan : {1, 5000, 10013}) {
    EXPECT_EQ(reader->scanFilter(scan), "");
    // No spectrum comes before these scans, so there is no earlier time to take over and the
    // result is 0.
    EXPECT_EQ(reader->retentionTime(scan), 0.0);
    // Starts with one peak, so a reader that left the array untouched would fail the check for an
    // empty one.
    PeakArray peaks{{1.0, 1.0}};
    reader->peakList(scan, peaks);
    EXPECT_TRUE(peaks.empty());
    EXPECT_EQ(reader->scanHeader(scan).totalIonCurrent, 0.0);
    EXPECT_EQ(reader->trailerValue(scan, "Charge State:"), 0.0);
    EXPECT_EQ(classifyScan(*reader, scan, ScanFilterSettings()).kind, ScanKind::Skip);
  }
  EXPECT_EQ(classifyScan(*reader, 10016, ScanFilterSettings()).kind, ScanKind::Ms2);
  // The upper end of the range in scan 10014's filter line, not its last peak, which lies at
  // 1515.16.
  EXPECT_DOUBLE_EQ(reader->upperMassLimit(), 1500.0);
  EXPECT_TRUE(std::isnan(reader->creationDate()));  // the run has no startTimeStamp
}

TEST(RealFiles, TinyExampleIsNumberedByPosition) {
  // Its last spectrum has no "scan=" id, so scans are the spectra in order.
  auto reader = openReader("tiny.pwiz.1.1.mzML");
  ASSERT_EQ(reader->scanCount(), 4);
  EXPECT_EQ(reader->scanFilter(1), "+ c NSI Full ms [ 400.00-1800.00]");
  EXPECT_EQ(reader->scanFilter(2), "+ c d Full ms2  445.35@cid35.00 [ 110.00-905.00]");
  // No filter string, no scan window: composed from the run's instrument.
  EXPECT_EQ(reader->scanFilter(3), "ITMS + c NSI Full ms");
  EXPECT_NEAR(reader->retentionTime(3), 5.9905, 1e-12);         // none of its own
  EXPECT_NEAR(reader->retentionTime(4), 42.05 / 60.0, 1e-12);   // seconds
  EXPECT_EQ(reader->trailerValue(2, "Charge State:"), 2.0);
  PeakArray peaks;
  reader->peakList(1, peaks);
  ASSERT_EQ(peaks.size(), 15u);
  for (int i = 0; i < 15; ++i) {
    // The example's first spectrum has the m/z values 0 to 14 with intensities falling from 15 to
    // 1, so a swap of the two arrays would show at once.
    EXPECT_EQ(peaks[i].mz, i);
    EXPECT_EQ(peaks[i].intensity, 15 - i);
  }
  reader->peakList(3, peaks);
  EXPECT_TRUE(peaks.empty());
  ScanHeader header = reader->scanHeader(3);  // none stored: computed from no peaks
  EXPECT_EQ(header.totalIonCurrent, 0.0);
  // 2007-06-27T15:23:45.00035 as days since 1899-12-30.
  EXPECT_NEAR(reader->creationDate(), 39260 + (15 * 3600 + 23 * 60 + 45.00035) / 86400.0, 1e-9);
  EXPECT_DOUBLE_EQ(reader->upperMassLimit(), 1800.0);
}

TEST(RealFiles, CreationDateAndUpperMassOfSmall) {
  auto reader = openReader("small.mzML");
  // 2005-07-20T18:44:22Z
  EXPECT_NEAR(reader->creationDate(), 38553 + (18 * 3600 + 44 * 60 + 22) / 86400.0, 1e-9);
  EXPECT_DOUBLE_EQ(reader->upperMassLimit(), 2000.0);
  auto mzxml = openReader("small.zlib.mzXML");
  // A missing date is NaN because 0 is itself a valid date, 1899-12-30.
  EXPECT_TRUE(std::isnan(mzxml->creationDate()));
  EXPECT_DOUBLE_EQ(mzxml->upperMassLimit(), 1999.985729309592);  // highMz of scan 1
}

TEST(RealFiles, SameSpectraInEveryEncoding) {
  auto reference = openReader("small.mzML");
  const char* others[] = {"small.zlib.mzML", "small.numpress.mzML", "small.zlib.mzXML", "small.filterline.zlib.mzXML"};
  PeakArray expected, got;
  for (const char* name : others) {
    SCOPED_TRACE(name);
    bool numpress = std::string(name).find("numpress") != std::string::npos;
    auto reader = openReader(name);
    for (int scan = 1; scan <= 48; ++scan) {
      reference->peakList(scan, expected);
      reader->peakList(scan, got);
      // Must stop on a mismatch, since the loop below indexes both arrays by the size of one.
      ASSERT_EQ(got.size(), expected.size()) << scan;
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (!numpress) {
          ASSERT_EQ(got[i].mz, expected[i].mz) << scan << " " << i;
          ASSERT_EQ(got[i].intensity, expected[i].intensity) << scan << " " << i;
        } else {
          ASSERT_NEAR(got[i].mz, expected[i].mz, 1e-6) << scan << " " << i;
          // The relative part covers the encoding's rounding and the fixed 1e-3 takes over near
          // zero: an intensity of 100 may be off by 0.021.
          ASSERT_NEAR(got[i].intensity, expected[i].intensity, expected[i].intensity * 2e-4 + 1e-3) << scan << " " << i;
        }
      }
    }
  }
}

TEST(RealFiles, NumpressPicPlainAndZlib) {
  // Scans 3 and 4 re-encoded by libmsnumpress: m/z linear, intensities pic
  // (scan 3 plain, scan 4 followed by zlib). Pic rounds to whole numbers.
  auto reference = openReader("small.zlib.mzML");
  auto reader = openReader("bad/mini.numpress.mzML");
  PeakArray expected, got;
  for (int scan : {3, 4}) {
    reference->peakList(scan, expected);
    reader->peakList(scan, got);
    ASSERT_EQ(got.size(), expected.size()) << scan;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_NEAR(got[i].mz, expected[i].mz, 1e-6) << scan << " " << i;
      // Rounding to a whole number moves an intensity by at most 0.5: the 26.545 that opens scan 3
      // becomes 27, which is 0.455 away.
      ASSERT_NEAR(got[i].intensity, expected[i].intensity, 0.5 + 1e-9) << scan << " " << i;
    }
  }
}

TEST(RealFiles, ComposedMzxmlLinesClassifyLikeTheRealOnes) {
  auto real = openReader("small.mzML");
  auto composed = openReader("small.zlib.mzXML");
  ScanFilterSettings none;
  for (int scan = 1; scan <= 48; ++scan) {
    SCOPED_TRACE(scan);
    ScanInfo a = classifyScan(*real, scan, none);
    ScanInfo b = classifyScan(*composed, scan, none);
    // Without this, two scans that both failed to classify would count as equal.
    EXPECT_NE(a.kind, ScanKind::Skip);
    EXPECT_EQ(a.kind, b.kind);
    // Compared as hundredths, the two decimals a filter line carries: 810.79 becomes 81079 on both
    // sides.
    EXPECT_EQ(std::round(a.precursorMz * 100), std::round(b.precursorMz * 100));
    EXPECT_EQ(a.charge, b.charge);
  }
}

TEST(RealFiles, AveragingOverRealProfileScans) {
  auto reader = openReader("small.mzML");
  PeakArray one, averaged;
  reader->peakList(1, one);
  // Averaging a single scan with no intensity floor must give back that scan, peak for peak.
  reader->averagedPeakList(1, 1, "Full ms", 0.0, averaged);
  ASSERT_EQ(averaged.size(), one.size());
  // Every 97th peak is enough of a sample, about 200 of the 19913.
  for (std::size_t i = 0; i < one.size(); i += 97) EXPECT_DOUBLE_EQ(averaged[i].intensity, one[i].intensity);
  // The bracket matters: "Full ms" is also the start of "Full ms2", whereas the tandem lines do
  // not contain "Full ms [".
  reader->averagedPeakList(1, 20, "Full ms [", 1000.0, averaged);
  ASSERT_FALSE(averaged.empty());
  // Strictly rising m/z means that peaks of different scans at one m/z were merged, not listed
  // twice.
  for (std::size_t i = 1; i < averaged.size(); ++i) ASSERT_LT(averaged[i - 1].mz, averaged[i].mz);
  for (const PeakPoint& p : averaged) ASSERT_GE(p.intensity, 1000.0);
}

TEST(RealFiles, ErrorsOfTheInterface) {
  auto reader = makeRawFileReader();
  EXPECT_THROW(reader->scanCount(), ReaderError);
  try {
    reader->scanFilter(1);
    // Reached when nothing was thrown; the catch below would otherwise never run and the test
    // would pass.
    FAIL();
  } catch (const ReaderError& e) {
    EXPECT_EQ(e.code(), ReaderError::NotOpen);
  }
  reader->openFile(dataFile("small.mzML"));
  // Scan numbers run from 1 to 48, so 0 and 49 are the nearest values outside on each side.
  for (int scan : {0, 49, -1}) {
    try {
      // The output parameter needs an lvalue, and the temporary pointer keeps the array alive
      // until the call has ended.
      reader->peakList(scan, *std::make_unique<PeakArray>());
      FAIL() << scan;
    } catch (const ReaderError& e) {
      EXPECT_EQ(e.code(), ReaderError::BadScan);
      EXPECT_NE(std::string(e.what()).find("small.mzML"), std::string::npos);
    }
  }
  reader->closeFile();
  EXPECT_THROW(reader->retentionTime(1), ReaderError);
  try {
    reader->openFile(dataFile("no-such-file.mzML"));
    FAIL();
  } catch (const ReaderError& e) {
    EXPECT_EQ(e.code(), ReaderError::OpenFailed);
    EXPECT_NE(std::string(e.what()).find("no-such-file.mzML"), std::string::npos);
  }
  try {
    // The file exists but is no spectrum format, so the error is BadFormat, not the OpenFailed of
    // a missing file.
    reader->openFile(dataFile("README.md"));
    FAIL();
  } catch (const ReaderError& e) {
    EXPECT_EQ(e.code(), ReaderError::BadFormat);
  }
  EXPECT_THROW(reader->scanCount(), ReaderError);  // a failed open leaves nothing open
}

}  // namespace
}  // namespace quillon
