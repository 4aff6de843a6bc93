/*
 * Checks the in-memory records that the writers take as input: the defaults, reset, copying and
 * peak sorting of Spectrum, then the header slots and stored records of SpectrumCollection. Most
 * Spectrum tests start from filledSpectrum, whose fields all differ from the values expectDefaults
 * looks for, so a field that reset misses shows up. The collection tests read headerLines as one
 * block of fixed-size slots, through slotText or byte by byte, and check that stored records do
 * not depend on the caller's working record.
 */
#include "spectra/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace quillon {
namespace {

// The peaks are deliberately out of m/z order, and their intensities 1, 2 and 3 record the order
// of insertion, which lets the sorting test see whether each intensity moved with its m/z. A field
// added to Spectrum needs a non-default value here and a check in expectDefaults, or a reset that
// forgets it goes unnoticed.
Spectrum filledSpectrum() {
  Spectrum s;
  s.firstScan = 17;
  s.lastScan = 19;
  s.retentionTime = 12.5f;
  s.precursorMz = 500.25;
  s.scanKind = ScanKind::Ms2;
  s.ionInjectionTime = 3.0f;
  s.basePeakIntensity = 900.0f;
  s.conversionA = -1.5;
  s.conversionB = 2.5;
  s.totalIonCurrent = 1e6;
  s.basePeakMz = 300.3;
  s.nativeId = "controllerType=0 controllerNumber=1 scan=17";
  s.isolationMz = 500.2512;
  s.retentionMinutes = 12.5001;
  s.peaks.push_back({500.2, 1.0f});
  s.peaks.push_back({100.1, 2.0f});
  s.peaks.push_back({300.3, 3.0f});
  s.chargeStates.push_back({2, 999.5});
  s.chargeStates.push_back({3, 1498.7});
  return s;
}

void expectDefaults(const Spectrum& s) {
  EXPECT_EQ(s.scanKind, ScanKind::Skip);
  EXPECT_EQ(s.firstScan, 0);
  EXPECT_EQ(s.lastScan, 0);
  EXPECT_EQ(s.retentionTime, 0.0f);
  EXPECT_EQ(s.precursorMz, 0.0);
  EXPECT_EQ(s.ionInjectionTime, 0.0f);
  EXPECT_EQ(s.basePeakIntensity, 0.0f);
  EXPECT_EQ(s.conversionA, 0.0);
  EXPECT_EQ(s.conversionB, 0.0);
  EXPECT_EQ(s.totalIonCurrent, 0.0);
  EXPECT_EQ(s.basePeakMz, 0.0);
  EXPECT_EQ(s.nativeId, "");
  EXPECT_EQ(s.isolationMz, 0.0);
  EXPECT_EQ(s.retentionMinutes, 0.0);
  EXPECT_TRUE(s.peaks.empty());
  EXPECT_TRUE(s.chargeStates.empty());
}

TEST(Spectrum, NewAndResetRecordsHoldTheDefaults) {
  expectDefaults(Spectrum());
  Spectrum reset = filledSpectrum();
  reset.reset();
  expectDefaults(reset);
}

// The working record of a conversion is reset once per scan: its peaks must not
// be allocated again for every one.
TEST(Spectrum, ResetKeepsThePeakStorage) {
  Spectrum s = filledSpectrum();
  s.peaks.reserve(5000);
  // Taken after reserve, which may move the storage. Comparing the address as well as the capacity
  // catches a reset that frees the block and allocates an equally large one.
  const Peak* storage = s.peaks.data();
  s.reset();
  EXPECT_GE(s.peaks.capacity(), 5000u);
  EXPECT_EQ(s.peaks.data(), storage);
}

TEST(Spectrum, CopiesAreIndependent) {
  const Spectrum source = filledSpectrum();
  Spectrum copy = source;
  ASSERT_EQ(copy.peaks.size(), 3u);
  ASSERT_EQ(copy.chargeStates.size(), 2u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.peaks[i].mz, source.peaks[i].mz);
    EXPECT_EQ(copy.peaks[i].intensity, source.peaks[i].intensity);
  }
  EXPECT_EQ(copy.chargeStates[1].charge, 3);
  EXPECT_EQ(copy.chargeStates[1].mass, 1498.7);
  // Growing the copy must leave the source at three peaks, which would fail if both shared one
  // list.
  copy.peaks.push_back({1.0, 1.0f});
  EXPECT_EQ(source.peaks.size(), 3u);

  // Assigning a record to itself must keep its lists; an assignment that cleared the target before
  // reading the source would leave them empty.
  Spectrum self = filledSpectrum();
  const Spectrum& alias = self;
  self = alias;
  EXPECT_EQ(self.peaks.size(), 3u);
  EXPECT_EQ(self.chargeStates.size(), 2u);
}

TEST(Spectrum, SortPeaksOrdersByMzKeepingIntensities) {
  Spectrum s = filledSpectrum();
  s.sortPeaks();
  ASSERT_EQ(s.peaks.size(), 3u);
  EXPECT_EQ(s.peaks[0].mz, 100.1);
  EXPECT_EQ(s.peaks[0].intensity, 2.0f);
  EXPECT_EQ(s.peaks[1].mz, 300.3);
  EXPECT_EQ(s.peaks[1].intensity, 3.0f);
  EXPECT_EQ(s.peaks[2].mz, 500.2);
  EXPECT_EQ(s.peaks[2].intensity, 1.0f);

  Spectrum empty;
  empty.sortPeaks();
  EXPECT_TRUE(empty.peaks.empty());
}

// NaN compares false with every number, so a plain less-than on m/z is no valid ordering for
// std::sort, and sorting with it is undefined behaviour that can run past the array. The sort
// therefore needs an order that gives NaN a definite place, here after all numbers.
TEST(Spectrum, SortPeaksPutsUnorderedMzLastAndStaysInBounds) {
  Spectrum s;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The numbers fall from 999 to 801 as i grows, so sorting has to reverse them. NaN stands at i =
  // 0, 7, ..., 196, which makes the 29 counted at the end.
  for (int i = 0; i < 200; ++i) s.peaks.push_back({i % 7 == 0 ? nan : 1000.0 - i, static_cast<float>(i)});
  s.sortPeaks();
  ASSERT_EQ(s.peaks.size(), 200u);
  int nans = 0;
  for (std::size_t i = 0; i < s.peaks.size(); ++i) {
    if (std::isnan(s.peaks[i].mz)) {
      ++nans;
    } else {
      EXPECT_EQ(nans, 0) << "a number after NaN at " << i;
      if (i > 0) {
        EXPECT_LE(s.peaks[i - 1].mz, s.peaks[i].mz);
      }
    }
  }
  EXPECT_EQ(nans, 29);
}

// Reads up to the first zero byte, so a slot must hold its terminator within its own bytes.
std::string slotText(const SpectrumCollection& c, int slot) {
  return std::string(c.headerLines().data() + slot * RunHeaderSlotSize);
}

TEST(SpectrumCollection, HeaderLinesTakeTheFirstFreeSlotUpTo127Characters) {
  SpectrumCollection c;
  for (char byte : c.headerLines()) ASSERT_EQ(byte, 0);
  EXPECT_TRUE(c.addHeaderLine(std::string(127, 'a').c_str()));
  // With its terminator, a 127-character line fills a 128-byte slot exactly. The 128-character
  // line is refused whole, not cut short, and uses up no slot, so "second" lands in slot 1.
  EXPECT_FALSE(c.addHeaderLine(std::string(128, 'b').c_str()));
  EXPECT_TRUE(c.addHeaderLine("second\n"));
  EXPECT_EQ(slotText(c, 0), std::string(127, 'a'));
  EXPECT_EQ(slotText(c, 1), "second\n");
  // Slot 1 starts at byte 128 and holds 7 characters, so everything from byte 135 on must still be
  // zero.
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
  // A cleared collection must take lines from slot 0 again, even though every slot was in use
  // before.
  EXPECT_TRUE(c.addHeaderLine("again"));
  EXPECT_EQ(slotText(c, 0), "again");
}

TEST(SpectrumCollection, KeepsCopiesAndChecksIndexes) {
  SpectrumCollection c;
  Spectrum working = filledSpectrum();
  c.addSpectrum(working);
  // Resetting the working record after adding it must not reach the stored one, since callers
  // reuse one record for scan after scan.
  working.reset();
  ASSERT_EQ(c.spectrumCount(), 1);
  EXPECT_EQ(c.spectrumAt(0).peaks.size(), 3u);
  EXPECT_EQ(c.spectrumAt(0).firstScan, 17);
  EXPECT_THROW(c.spectrumAt(1), std::out_of_range);
  EXPECT_THROW(c.spectrumAt(-1), std::out_of_range);
}

}  // namespace
}  // namespace quillon
