/*
 * Tests the in-memory records: a spectrum with its scalars, peaks and charge states, and a
 * collection that holds spectra next to fixed-size header slots. Many cases start from
 * filledSpectrum, change or copy it, and read it back through the getters. Values are compared
 * exactly because they are stored and returned, not computed.
 */
#include "spectra/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace quillon {
namespace {

// Each value that expectDefaults reads is set away from its default here, so a field missed by
// clear or reset shows up. The peaks go in out of m/z order, which the sort test relies on.
Spectrum filledSpectrum() {
  Spectrum s;
  s.setScanNumber(17, false);
  s.setScanNumber(19, true);
  s.setRetentionTime(12.5f);
  s.setPrecursorMz(500.25);
  s.setScanKind(ScanKind::Ms2);
  s.setIonInjectionTime(3.0f);
  s.setBasePeakIntensity(900.0f);
  s.setConversionA(-1.5);
  s.setConversionB(2.5);
  s.setTotalIonCurrent(1e6);
  s.setBasePeakMz(300.3);
  s.addPeak(500.2, 1.0f);
  s.addPeak(100.1, 2.0f);
  s.addPeak(300.3, 3.0f);
  s.addChargeState(2, 999.5);
  s.addChargeState(3, 1498.7);
  return s;
}

void expectDefaults(const Spectrum& s) {
  EXPECT_EQ(s.scanKind(), ScanKind::Skip);
  EXPECT_EQ(s.scanNumber(false), 0);
  EXPECT_EQ(s.scanNumber(true), 0);
  EXPECT_EQ(s.retentionTime(), 0.0f);
  EXPECT_EQ(s.precursorMz(), 0.0);
  EXPECT_EQ(s.ionInjectionTime(), 0.0f);
  EXPECT_EQ(s.basePeakIntensity(), 0.0f);
  EXPECT_EQ(s.conversionA(), 0.0);
  EXPECT_EQ(s.conversionB(), 0.0);
  EXPECT_EQ(s.totalIonCurrent(), 0.0);
  EXPECT_EQ(s.basePeakMz(), 0.0);
  EXPECT_EQ(s.peakCount(), 0);
  EXPECT_EQ(s.chargeStateCount(), 0);
}

TEST(Spectrum, NewClearedAndResetRecordsHoldTheDefaults) {
  expectDefaults(Spectrum());
  Spectrum cleared = filledSpectrum();
  cleared.clear();
  expectDefaults(cleared);
  Spectrum reset = filledSpectrum();
  reset.reset();
  expectDefaults(reset);
}

TEST(Spectrum, ScanNumberPicksStartOrEnd) {
  const Spectrum s = filledSpectrum();
  EXPECT_EQ(s.scanNumber(false), 17);
  EXPECT_EQ(s.scanNumber(true), 19);
}

TEST(Spectrum, CopiesAreIndependent) {
  const Spectrum source = filledSpectrum();
  Spectrum copy = source;
  ASSERT_EQ(copy.peakCount(), 3);
  ASSERT_EQ(copy.chargeStateCount(), 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.peakAt(i).mz, source.peakAt(i).mz);
    EXPECT_EQ(copy.peakAt(i).intensity, source.peakAt(i).intensity);
  }
  EXPECT_EQ(copy.chargeStateAt(1).charge, 3);
  EXPECT_EQ(copy.chargeStateAt(1).mass, 1498.7);
  // source is const, so its count could change only if the copy shared peak storage with it.
  copy.addPeak(1.0, 1.0f);
  EXPECT_EQ(source.peakCount(), 3);

  Spectrum self = filledSpectrum();
  const Spectrum& alias = self;
  // Assigns the object to itself through a reference; an assignment that emptied its target before
  // copying would leave no peaks.
  self = alias;
  EXPECT_EQ(self.peakCount(), 3);
  EXPECT_EQ(self.chargeStateCount(), 2);
}

// Peaks go in as 500.2, 100.1, 300.3 with intensities 1, 2, 3, so the sorted intensities must read
// 2, 3, 1. Sorting the m/z values alone would leave 1, 2, 3.
TEST(Spectrum, SortPeaksOrdersByMzKeepingIntensities) {
  Spectrum s = filledSpectrum();
  s.sortPeaks();
  ASSERT_EQ(s.peakCount(), 3);
  EXPECT_EQ(s.peakAt(0).mz, 100.1);
  EXPECT_EQ(s.peakAt(0).intensity, 2.0f);
  EXPECT_EQ(s.peakAt(1).mz, 300.3);
  EXPECT_EQ(s.peakAt(1).intensity, 3.0f);
  EXPECT_EQ(s.peakAt(2).mz, 500.2);
  EXPECT_EQ(s.peakAt(2).intensity, 1.0f);

  Spectrum empty;
  empty.sortPeaks();
  EXPECT_EQ(empty.peakCount(), 0);
}

TEST(Spectrum, SortPeaksPutsUnorderedMzLastAndStaysInBounds) {
  Spectrum s;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Puts NaN at 0, 7, up to 196, which makes 29, among falling m/z values. NaN compares false with
  // everything under <, so a sort using plain < has no valid ordering and may run outside the
  // array.
  for (int i = 0; i < 200; ++i) s.addPeak(i % 7 == 0 ? nan : 1000.0 - i, static_cast<float>(i));
  s.sortPeaks();
  ASSERT_EQ(s.peakCount(), 200);
  int nans = 0;
  for (int i = 0; i < s.peakCount(); ++i) {
    if (std::isnan(s.peakAt(i).mz)) {
      ++nans;
    } else {
      EXPECT_EQ(nans, 0) << "a number after NaN at " << i;
      if (i > 0) {
        EXPECT_LE(s.peakAt(i - 1).mz, s.peakAt(i).mz);
      }
    }
  }
  EXPECT_EQ(nans, 29);
}

std::string slotText(const SpectrumCollection& c, int slot) {
  return std::string(c.headerLines().data() + slot * RunHeaderSlotSize);
}

TEST(SpectrumCollection, HeaderLinesTakeTheFirstFreeSlotUpTo127Characters) {
  SpectrumCollection c;
  for (char byte : c.headerLines()) ASSERT_EQ(byte, 0);
  EXPECT_TRUE(c.addHeaderLine(std::string(127, 'a').c_str()));
  // A slot has room for 127 characters and the terminating zero. The rejected line must not use up
  // a slot, so the next one lands in slot 1.
  EXPECT_FALSE(c.addHeaderLine(std::string(128, 'b').c_str()));
  EXPECT_TRUE(c.addHeaderLine("second\n"));
  EXPECT_EQ(slotText(c, 0), std::string(127, 'a'));
  EXPECT_EQ(slotText(c, 1), "second\n");
  // Starts at the terminator of the second line, 7 characters into slot 1, and expects zeros up to
  // the end.
  for (int i = 128 + 7; i < RunHeaderSlots * RunHeaderSlotSize; ++i) ASSERT_EQ(c.headerLines()[i], 0) << i;
}

TEST(SpectrumCollection, FullHeaderRejectsLinesAndClearEmptiesEverything) {
  SpectrumCollection c;
  for (int i = 0; i < RunHeaderSlots; ++i)
    ASSERT_TRUE(c.addHeaderLine(("line " + std::to_string(i)).c_str()));
  EXPECT_FALSE(c.addHeaderLine("x"));
  EXPECT_EQ(slotText(c, 15), "line 15");
  c.addSpectrum(filledSpectrum());
  c.clear();
  EXPECT_EQ(c.spectrumCount(), 0);
  for (char byte : c.headerLines()) ASSERT_EQ(byte, 0);
  // After clear, the first free slot must be 0 again.
  EXPECT_TRUE(c.addHeaderLine("again"));
  EXPECT_EQ(slotText(c, 0), "again");
}

TEST(SpectrumCollection, KeepsCopiesAndChecksIndexes) {
  SpectrumCollection c;
  Spectrum working = filledSpectrum();
  c.addSpectrum(working);
  // Emptying the working record after adding it shows that the collection holds its own copy.
  working.clear();
  ASSERT_EQ(c.spectrumCount(), 1);
  EXPECT_EQ(c.spectrumAt(0).peakCount(), 3);
  EXPECT_EQ(c.spectrumAt(0).scanNumber(false), 17);
  EXPECT_THROW(c.spectrumAt(1), std::out_of_range);
  EXPECT_THROW(c.spectrumAt(-1), std::out_of_range);
}

}  // namespace
}  // namespace quillon
