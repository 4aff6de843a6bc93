/*
 * Checks how the peaks of a range of scans become one averaged list. Each test fills a FakeReader
 * with scans made of a filter line, peaks, a profile flag and trailer entries, then calls
 * averagedPeakList with a range, a filter text and an intensity cutoff. The text picks the scans;
 * centroid peaks are merged by their distance in m/z, while profile scans are interpolated onto a
 * common grid. The summed intensities are divided by the number of scans picked.
 */
#include <gtest/gtest.h>

#include "fake_reader.h"

namespace quillon {
namespace {

using test::FakeReader;

TEST(AveragedPeakList, CentroidsWithin10PpmMergeIntoOnePeak) {
  FakeReader reader;
  // 1000.000 and 1000.009 are 9 ppm apart; 1000.030 is 21 ppm from its neighbour.
  reader.scans = {
      {"Full ms", {{1000.000, 100.0}, {1500.0, 10.0}}, false, {}},
      {"Full ms2 500.00@cid35.00", {{1000.004, 999.0}}, false, {}},  // filtered out
      {"Full ms", {{1000.009, 300.0}, {1000.030, 40.0}}, false, {}},
  };
  PeakArray out;
  reader.averagedPeakList(1, 3, "Full ms", 0.0, out);  // scan 2 ("Full ms2") is left out
  ASSERT_EQ(out.size(), 3u);
  // The merged m/z is weighted by intensity: 1000.009 has three times the weight of 1000.000,
  // which gives 1000.00675.
  EXPECT_NEAR(out[0].mz, (1000.000 * 100 + 1000.009 * 300) / 400, 1e-9);
  EXPECT_DOUBLE_EQ(out[0].intensity, 200.0);  // summed / 2 scans
  EXPECT_DOUBLE_EQ(out[1].mz, 1000.030);
  // Only one of the two scans has this peak; the other counts as 0, so 40 becomes 20.
  EXPECT_DOUBLE_EQ(out[1].intensity, 20.0);
  EXPECT_DOUBLE_EQ(out[2].mz, 1500.0);
  EXPECT_DOUBLE_EQ(out[2].intensity, 5.0);
}

TEST(AveragedPeakList, FilterTextMatchesWholeWordsAtItsEnd) {
  // A match must not stop inside a word or number: "Full ms" fails before the 2 of "ms2", and
  // "Full ms2 810.7" fails before the 9. A text ending in "[" may be followed by a digit.
  struct Case {
    const char* line;
    const char* text;
    bool matches;
  } cases[] = {
      {"FTMS + p ESI Full ms [200.00-2000.00]", "Full ms", true},
      {"ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]", "Full ms", false},
      {"ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]", "Full ms2", true},
      {"ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]", "Full ms2 810.7", false},
      {"Full ms2 500.00@cid35.00 Full ms [1-2]", "Full ms", true},  // a later occurrence counts
      {"FTMS + p ESI Full ms", "Full ms", true},
      {"FTMS + p ESI Full ms [200.00-2000.00]", "ms [", true},
      {"FTMS + p ESI Full ms [200.00-2000.00]", "full ms", false},
      {"FTMS + p ESI Full ms [200.00-2000.00]", "", true},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(filterLineMatches(c.line, c.text), c.matches) << c.line << " / " << c.text;
}

TEST(AveragedPeakList, NeighboursChainIntoOneCluster) {
  FakeReader reader;
  reader.scans = {{"Full ms", {{1000.000, 1.0}, {1000.008, 1.0}, {1000.016, 1.0}}, false, {}}};
  PeakArray out;
  reader.averagedPeakList(1, 1, "Full ms", 0.0, out);
  ASSERT_EQ(out.size(), 1u);
  // The outer peaks are 16 ppm apart, but each step is 8 ppm, so distance is measured between
  // neighbours and not from the first peak of the cluster.
  EXPECT_NEAR(out[0].mz, 1000.008, 1e-9);
  EXPECT_DOUBLE_EQ(out[0].intensity, 3.0);
}

TEST(AveragedPeakList, ProfilesInterpolateOntoTheDensestScan) {
  FakeReader reader;
  reader.scans = {
      {"Full ms", {{100.0, 10.0}, {101.0, 20.0}, {102.0, 30.0}, {103.0, 40.0}}, true, {}},
      {"Full ms", {{100.5, 100.0}, {102.5, 300.0}}, true, {}},
  };
  PeakArray out;
  reader.averagedPeakList(1, 2, "Full ms", 0.0, out);
  // Scan 1 has four points against two, so its m/z values form the grid. At 101.0, a quarter of
  // the way from 100.5 to 102.5, scan 2 gives 100 + 200 / 4 = 150.
  ASSERT_EQ(out.size(), 4u);
  // Grid of scan 1; scan 2 is 0 outside 100.5..102.5 and linear inside.
  const double expected[] = {(10.0 + 0.0) / 2, (20.0 + 150.0) / 2, (30.0 + 250.0) / 2, (40.0 + 0.0) / 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(out[i].mz, 100.0 + i);
    EXPECT_DOUBLE_EQ(out[i].intensity, expected[i]) << i;
  }
}

TEST(AveragedPeakList, CutoffDropsPointsBelowIt) {
  FakeReader reader;
  reader.scans = {{"Full ms", {{100.0, 4.0}, {200.0, 5.0}, {300.0, 6.0}}, false, {}}};
  PeakArray out;
  reader.averagedPeakList(1, 1, "Full ms", 5.0, out);
  // A point equal to the cutoff stays, so only the 4.0 is dropped.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_DOUBLE_EQ(out[0].mz, 200.0);
  reader.averagedPeakList(1, 1, "Full ms", 7.0, out);
  // The array still held two points from the call before, so this also shows that each call
  // replaces its contents.
  EXPECT_TRUE(out.empty());
}

TEST(AveragedPeakList, RangeIsClippedAndEmptyLinesNeverCount) {
  FakeReader reader;
  reader.scans = {{"", {{100.0, 50.0}}, false, {}}, {"Full ms", {{100.0, 10.0}}, false, {}}};
  PeakArray out;
  reader.averagedPeakList(-5, 99, "", 0.0, out);
  ASSERT_EQ(out.size(), 1u);
  // Had the other scan been counted, the result would be (50 + 10) / 2 = 30.
  EXPECT_DOUBLE_EQ(out[0].intensity, 10.0);  // the empty-line scan is not averaged
  reader.averagedPeakList(2, 1, "", 0.0, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace quillon
