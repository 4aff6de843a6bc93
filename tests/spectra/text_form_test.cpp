// Text spectrum files: H lines, S/I/Z lines and the peak-line rule, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "spectra/number_format.h"
#include "spectra/spectrum_file_writer.h"
#include "test_files.h"

namespace quillon {
namespace {

using testing::readFile;
using testing::ScratchFolder;
using testing::twoHeaderLines;
using testing::TwoHeaderLinesText;
using testing::twoShortRecords;
using testing::TwoShortRecordsText;

Spectrum scan1204() {
  Spectrum s;
  s.scanKind = ScanKind::Ms2;
  s.firstScan = 1204;
  s.lastScan = 1204;
  s.precursorMz = 722.3349;
  s.retentionTime = 23.456789f;
  s.chargeStates.push_back({2, 1443.66});
  s.chargeStates.push_back({3, 2165.48});
  return s;
}

// Writes one record to a file and returns the file's text. ScratchFolder derives its path from the
// process and the running test and empties it on construction, so a test that holds a
// ScratchFolder of its own must not call this: both would use the same folder, and it would be
// deleted.
std::string textOf(const Spectrum& s, int mzDecimals = 4, int intensityDecimals = 1) {
  ScratchFolder folder;
  SpectrumCollection c;
  c.addSpectrum(s);
  SpectrumForm form;
  form.mzDecimals = mzDecimals;
  form.intensityDecimals = intensityDecimals;
  SpectrumFileWriter().create(folder.file("x.ms2"), form, c);
  return readFile(folder.file("x.ms2"));
}

TEST(TextForm, Ms2BlockOfScan1204) {
  Spectrum s = scan1204();
  s.peaks.push_back({445.120483, 1234.56f});
  EXPECT_EQ(textOf(s),
            "S\t1204\t1204\t722.33\n"
            "I\tRTime\t23.4568\n"
            "Z\t2\t1443.66\n"
            "Z\t3\t2165.48\n"
            "445.1205 1234.6\n");
}

// Each case follows one path of the rule. 9.96 at one decimal gives 10.0, ends in 0 and is
// formatted again as 10. 12.0 at two decimals gives 12.00 and loses just one zero, leaving 12.0.
// 0.5 starts with 0 and becomes a bare 0, while 0.96 rounds to 1.0 first and so becomes 1. 12.5 at
// no decimals gives 13, so ties round away from zero. A negative precision gives six decimals, as
// in printf.
TEST(TextForm, PeakLineRule) {
  struct PeakCase {
    float intensity;
    int q;
    const char* line;
  };
  const PeakCase cases[] = {
      {1234.56f, 1, "445.1205 1234.6\n"}, {1000.0f, 1, "445.1205 1000\n"}, {9.96f, 1, "445.1205 10\n"},
      {0.04f, 1, "445.1205 0\n"},         {0.5f, 1, "445.1205 0\n"},       {-2.5f, 1, "445.1205 -2.5\n"},
      {12.5f, 2, "445.1205 12.5\n"},      {12.0f, 2, "445.1205 12.0\n"},   {12.5f, 0, "445.1205 13\n"},
      {7.0f, 0, "445.1205 7\n"},          {7.25f, -2, "445.1205 7.250000\n"}, {0.96f, 1, "445.1205 1\n"},
  };
  for (const PeakCase& c : cases) {
    Spectrum s;
    s.peaks.push_back({445.120483, c.intensity});
    EXPECT_EQ(textOf(s, 4, c.q), std::string("S\t0\t0\n") + c.line) << c.intensity << " at q=" << c.q;
  }
}

// The rule as written (t at q decimals; a t ending in 0 is formatted again at q - 1),
// against the writer on many intensities that round to a trailing zero or a tie, at
// m/z precisions inside and beyond those the writer formats with a fixed precision.
TEST(TextForm, PeakLineRuleOnRandomIntensities) {
  // The fixed seed repeats the same inputs on each run, so a mismatch can be reproduced.
  std::mt19937 random(1204);
  std::uniform_real_distribution<double> exponent(-3.0, 7.0);
  std::uniform_real_distribution<double> mzs(0.0, 4000.0);
  for (int p : {0, 3, 4, 5}) {
    for (int q = 1; q <= 5; ++q) {
      Spectrum s;
      std::string expected = "S\t0\t0\n";
      for (int i = 0; i < 4000; ++i) {
        double v = std::pow(10.0, exponent(random));
        // Rounding to q - 1 decimals makes the last of q decimals a 0: at q = 2, 3.14159 becomes
        // 3.1 and prints as 3.10, which takes the second formatting.
        if (i % 3 == 0) v = std::round(v * std::pow(10.0, q - 1)) / std::pow(10.0, q - 1);  // trailing zero
        // Gives a quarter step plus an eighth, which binary holds exactly: 2.3 becomes 9.5 / 4 =
        // 2.375, a true tie at two decimals.
        if (i % 3 == 1) v = (std::floor(v * 4.0) + 0.5) / 4.0;                              // binary ties
        if (i % 7 == 0) v = -v;
        if (i % 11 == 0) v = 0.0;
        // Narrowed before the expected text is built, because a peak stores a float; formatting
        // the double could round differently from the writer.
        const float intensity = static_cast<float>(v);
        const double mz = i % 5 == 0 ? (std::floor(mzs(random) * 64.0) + 0.5) / 64.0 : mzs(random);
        s.peaks.push_back({mz, intensity});
        const std::string t = fixedText(intensity, q);
        expected.append(fixedText(mz, p)).push_back(' ');
        // The leading zero is tested before the trailing one, so 0.50 becomes 0 and not 0.5. With
        // q at least 1, the text has three or more characters whenever it has a fraction.
        if (t.size() > 2 && t[0] == '0') {
          expected.push_back('0');
        } else if (t.size() > 2 && t.back() == '0') {
          expected.append(fixedText(intensity, q - 1));
        } else {
          expected.append(t);
        }
        expected.push_back('\n');
      }
      EXPECT_EQ(textOf(s, p, q), expected) << "p=" << p << " q=" << q;
    }
  }
}

// The precursor m/z is set for every kind, so its absence from a line follows from the kind alone.
// 600.125 is exact in binary, and its tie rounds up to 600.13.
TEST(TextForm, PrecursorOnlyForMs2Ms3AndSrm) {
  const std::pair<ScanKind, const char*> kinds[] = {
      {ScanKind::Ms1, "S\t5\t6\n"},         {ScanKind::Ms2, "S\t5\t6\t600.13\n"},
      {ScanKind::Ms3, "S\t5\t6\t600.13\n"}, {ScanKind::Zs, "S\t5\t6\n"},
      {ScanKind::Uzs, "S\t5\t6\n"},         {ScanKind::Srm, "S\t5\t6\t600.13\n"},
      {ScanKind::Skip, "S\t5\t6\n"},
  };
  for (const auto& [kind, line] : kinds) {
    Spectrum s;
    s.scanKind = kind;
    s.firstScan = 5;
    s.lastScan = 6;
    s.precursorMz = 600.125;
    EXPECT_EQ(textOf(s), line) << static_cast<int>(kind);
  }
}

TEST(TextForm, InfoLinesInOrderWithTheirConditions) {
  Spectrum s;
  s.retentionTime = 1.5f;
  s.basePeakIntensity = 1000.125f;
  s.basePeakMz = 445.12345;
  s.conversionA = -0.0123;
  s.conversionB = 12.5;
  s.totalIonCurrent = 123456.785;
  s.ionInjectionTime = 0.25f;
  EXPECT_EQ(textOf(s),
            "S\t0\t0\n"
            "I\tRTime\t1.5000\n"
            "I\tBPI\t1000.13\n"
            "I\tBPM\t445.1234\n"  // the double lies below the tie
            "I\tConvA\t-0.0123\n"
            "I\tConvB\t12.5000\n"
            "I\tTIC\t123456.79\n"  // the double lies above the tie
            "I\tIIT\t0.2500\n");
  // Negative values suppress these five lines, whereas ConvA above is written with a negative
  // value: the conversion lines depend on being non-zero, the others on being positive.
  Spectrum negative;
  negative.retentionTime = -1.0f;
  negative.basePeakIntensity = -5.0f;
  negative.basePeakMz = -1.0;
  negative.totalIonCurrent = -2.0;
  negative.ionInjectionTime = -3.0f;
  EXPECT_EQ(textOf(negative), "S\t0\t0\n");
}

TEST(TextForm, HeaderLinesOnCreationAndBlocksOnlyOnAppend) {
  ScratchFolder folder;
  SpectrumFileWriter writer;
  const SpectrumForm text;
  // A collection without records produces just its H lines; each append then adds one batch after
  // the bytes already there.
  writer.create(folder.file("run.MS1"), text, twoHeaderLines());
  EXPECT_EQ(readFile(folder.file("run.MS1")), TwoHeaderLinesText);
  const SpectrumCollection batch = twoShortRecords();
  writer.append(folder.file("run.MS1"), text, batch);
  writer.append(folder.file("run.MS1"), text, batch);
  EXPECT_EQ(readFile(folder.file("run.MS1")),
            std::string(TwoHeaderLinesText) + TwoShortRecordsText + TwoShortRecordsText);
}

TEST(TextForm, LargePrecisionsStayExact) {
  Spectrum s;
  s.peaks.push_back({0.5, 0.25f});
  // The m/z keeps all its trailing zeros; dropping one applies to the intensity alone.
  const std::string text = textOf(s, 40, 1105);
  const std::string mz = "0.5" + std::string(39, '0');
  // 0.25 at 1105 decimals starts with 0: written as 0.
  EXPECT_EQ(text, "S\t0\t0\n" + mz + " 0\n");
  Spectrum big;
  big.peaks.push_back({1.0, 2.5f});
  // At 1105 decimals 2.5 ends in 0, so it is formatted again at 1104: the 5 and 1103 zeros.
  EXPECT_EQ(textOf(big, 0, 1105), "S\t0\t0\n1 2.5" + std::string(1103, '0') + "\n");
}

}  // namespace
}  // namespace quillon
