// The m/z bin layout and the binning of one spectrum into a row.
#include "matrix/ms1_matrix_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace quillon {
namespace {

using Doubles = std::vector<double>;
using Floats = std::vector<float>;

MessageLog quiet;  // outlives every matrix of these tests

// One retention time is enough by default, since the tests that call this look only at the bins
// and at one row.
ms1_matrix_builder quietBuilder(double binSize, double low, double high, const Floats& rts = {1.0f}) {
  ms1_matrix_builder b(binSize, rts, low, high, quiet);
  quiet.take();
  return b;
}

TEST(BinLayout, HalfUnitBinsFrom400To402) {
  MessageLog said;
  ms1_matrix_builder b(0.5, {1.5f, 2.0f}, 400.0, 402.0, said);
  // Two retention times give two rows, and (402 - 400) / 0.5 gives four bins.
  EXPECT_EQ(said.text(), "allocated matrix:2,4\nmatrix size:2\n");
  // Bounds are the lower edges of the bins, so m/z high itself, 402.0, is not among them.
  EXPECT_EQ(b.mz_bounds(), (Doubles{400.0, 400.5, 401.0, 401.5}));
  EXPECT_EQ(b.bins_per_unit(), 2);
  EXPECT_EQ(b.matrix().mz_values(), (Floats{400.0f, 400.5f, 401.0f, 401.5f}));
  EXPECT_EQ(b.matrix().retention_times(), (Floats{1.5f, 2.0f}));
  EXPECT_EQ(b.matrix().bin_size(), -1.0f);
}

struct LayoutCase {
  double binSize, low, high;
  Doubles bounds;
};

TEST(BinLayout, PartialLastUnitContinuesTheRule) {
  // The bin count is cut down, not rounded: 1.7 / 0.25 = 6.8 gives six bins and 0.9 / 0.5 = 1.8
  // gives one. No shorter bin is opened for the rest.
  const LayoutCase cases[] = {
      {0.5, 400.0, 401.7, {400.0, 400.5, 401.0}},
      {0.25, 400.0, 401.7, {400.0, 400.25, 400.5, 400.75, 401.0, 401.25}},
      {0.5, 400.0, 400.9, {400.0}},
      {1.0, 10.0, 13.5, {10.0, 11.0, 12.0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quietBuilder(c.binSize, c.low, c.high).mz_bounds(), c.bounds) << c.binSize << " " << c.high;
  }
}

TEST(BinLayout, NoBinsForShortOrReversedRanges) {
  // 0.3 / 0.5 is below one whole bin, and a reversed range would give a negative count; both come
  // out as 0.
  EXPECT_EQ(ms1_matrix_builder::bin_count(0.5, 400.0, 400.3), 0);
  EXPECT_EQ(ms1_matrix_builder::bin_count(0.5, 402.0, 400.0), 0);
  // Zero width over an empty range is 0 / 0, which must also end as 0.
  EXPECT_EQ(ms1_matrix_builder::bin_count(0.0, 400.0, 400.0), 0);
  EXPECT_EQ(ms1_matrix_builder::bin_count(0.01, 0.0, 2000.0), 200000);
  // 2000 / 1e-12 is about 2e15 bins, so the count needs 64 bits. Counting them is allowed;
  // building a matrix of them throws.
  EXPECT_GT(ms1_matrix_builder::bin_count(1e-12, 0.0, 2000.0), std::int64_t{1} << 32);
  EXPECT_THROW(ms1_matrix_builder(1e-12, {1.0f}, 0.0, 2000.0), std::length_error);
}

TEST(BinLayout, WidthThatDoesNotDivideTheUnitLeavesBoundsAtZero) {
  // 1 / 0.3 is not whole, so there is no number of bins per unit, yet the range still holds three
  // bins.
  const auto b = quietBuilder(0.3, 400.0, 401.0);
  EXPECT_EQ(b.bins_per_unit(), -1);
  EXPECT_EQ(b.mz_bounds(), Doubles(3, 0.0));
}

TEST(BinLayout, BoundsRestartExactlyAtEveryUnit) {
  const auto b = quietBuilder(0.01, 0.0, 2000.0);
  ASSERT_EQ(b.bin_count(), 200000);
  // The comparison is exact: bin unit * 100 must be the whole number itself, with no rounding
  // error carried over from the 0.01 steps before it.
  for (int unit = 0; unit < 2000; ++unit) ASSERT_EQ(b.mz_bounds()[unit * 100], unit);
  EXPECT_TRUE(std::is_sorted(b.mz_bounds().begin(), b.mz_bounds().end()));
  EXPECT_NEAR(b.mz_bounds().back(), 1999.99, 1e-9);
}

Spectrum spectrumOf(std::initializer_list<Peak> peaks) {
  Spectrum s;
  for (const Peak& p : peaks) s.peaks.push_back({p.mz, p.intensity});
  return s;
}

TEST(BinSpectrum, EdgesCountInTheBinTheyOpen) {
  const auto b = quietBuilder(0.5, 400.0, 402.0);
  // Unsorted on purpose: binning sorts first.
  Spectrum s = spectrumOf({{402.0, 1000.0f},   // at m/z high: not counted
                           {401.3, 64.0f},
                           {400.5, 2.0f},      // exactly e[1]
                           {399.99, 500.0f},   // below e[0]
                           {401.999, 16.0f},   // last bin reaches up to m/z high
                           {400.0, 1.0f},      // exactly e[0]
                           {401.2, 32.0f},     // two peaks in one bin add up
                           {402.5, 4000.0f}});
  // The row starts with the wrong size and a stale value, so the call has to resize and overwrite
  // it. The counted intensities are distinct powers of two, so a sum shows which peaks went in: 32
  // + 64 = 96.
  Floats row{9.0f};
  b.bin_spectrum(s, row);
  EXPECT_EQ(row, (Floats{1.0f, 2.0f, 96.0f, 16.0f}));
}

TEST(BinSpectrum, EmptySpectrumGivesZerosAndSumsStayInSinglePrecision) {
  const auto b = quietBuilder(1.0, 0.0, 3.0);
  Spectrum empty;
  Floats row(3, 7.0f);
  b.bin_spectrum(empty, row);
  EXPECT_EQ(row, Floats(3, 0.0f));
  // 1e8 + 1 + 1 in 32-bit floats stays 1e8.
  Spectrum s = spectrumOf({{1.1, 1e8f}, {1.2, 1.0f}, {1.3, 1.0f}});
  b.bin_spectrum(s, row);
  // Neighbouring floats near 1e8 are 8 apart, so adding 1 rounds back each time.
  EXPECT_EQ(row[1], 1e8f);
}

// Each peak on its own: the bin whose range holds it, summed in ascending m/z.
Floats binOneByOne(const Doubles& e, double high, std::vector<Peak> peaks) {
  std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.mz < b.mz; });
  Floats row(e.size(), 0.0f);
  for (const Peak& p : peaks) {
    for (std::size_t k = 0; k < e.size(); ++k) {
      // The last bin has no next bound and ends at m/z high: with width 1.0 over 300 to 305.5 it
      // covers 304 to 305.5.
      const double upper = k + 1 < e.size() ? e[k + 1] : high;
      if (e[k] <= p.mz && p.mz < upper) row[k] += p.intensity;
    }
  }
  return row;
}

TEST(BinSpectrum, MatchesPeakByPeakBinningOnRandomSpectra) {
  std::mt19937 random(7);
  for (double binSize : {1.0, 0.25, 0.1, 0.01}) {
    const auto b = quietBuilder(binSize, 300.0, 305.5);
    // The range reaches past both ends of the bins, so some peaks must be left out.
    std::uniform_real_distribution<double> mz(299.0, 306.5);
    // Whole-number intensities: the sums are exact whatever the order of equal m/z.
    std::uniform_int_distribution<int> intensity(0, 100000);
    for (int round = 0; round < 20; ++round) {
      // Round 0 tests an empty spectrum. The largest has 19 * 7 = 133 peaks, at most 13,300,000 in
      // total, below the 2^24 up to which floats hold every whole number.
      std::vector<Peak> peaks(static_cast<std::size_t>(round * 7));
      for (auto& p : peaks) p = {mz(random), static_cast<float>(intensity(random))};
      // Random values hardly ever hit a bound, so every fifth peak is put exactly on one to test
      // the edges.
      for (std::size_t i = 0; i < peaks.size(); i += 5) peaks[i].mz = b.mz_bounds()[(i / 5) % b.mz_bounds().size()];
      Spectrum s;
      for (const auto& p : peaks) s.peaks.push_back({p.mz, p.intensity});
      Floats row;
      b.bin_spectrum(s, row);
      ASSERT_EQ(row, binOneByOne(b.mz_bounds(), 305.5, peaks)) << binSize << " round " << round;
    }
  }
}

}  // namespace
}  // namespace quillon
