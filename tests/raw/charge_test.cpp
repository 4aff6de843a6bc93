#include <gtest/gtest.h>

#include "raw/charge.h"

namespace quillon {
namespace {

TEST(ScreenChargeState, SinglyChargedWhenNoPeakReachesPrecursorPlus20) {
  PeakArray peaks = {{300.0, 5.0}, {519.99, 1.0}};
  EXPECT_EQ(screenChargeState(500.0, 2000.0, peaks.data(), 2), 1);
  peaks.push_back({520.0, 1.0});  // inclusive bound
  EXPECT_EQ(screenChargeState(500.0, 2000.0, peaks.data(), 3), 0);
  EXPECT_EQ(screenChargeState(500.0, 2000.0, peaks.data(), 2), 1);  // only `count` peaks are read
}

TEST(ScreenChargeState, EmptyListAndMissingPrecursor) {
  EXPECT_EQ(screenChargeState(500.0, 2000.0, nullptr, 0), 1);
  PeakArray peaks = {{19.99, 1.0}};
  EXPECT_EQ(screenChargeState(0.0, 2000.0, peaks.data(), 1), 1);
  peaks.push_back({20.0, 1.0});
  EXPECT_EQ(screenChargeState(0.0, 2000.0, peaks.data(), 2), 0);
}

TEST(ScreenChargeState, NoIntensityTest) {
  // A tiny peak above the window still makes the precursor possibly multiply charged.
  PeakArray peaks = {{400.0, 1e9}, {900.0, 1e-9}};
  EXPECT_EQ(screenChargeState(500.0, 600.0, peaks.data(), 2), 0);
}

TEST(MhFromMz, Values) {
  EXPECT_DOUBLE_EQ(mhFromMz(2, 500.0), 998.99272351);
  EXPECT_DOUBLE_EQ(mhFromMz(3, 500.0), 1497.98544702);
  EXPECT_EQ(mhFromMz(1, 500.0), 500.0);
}

// Both products are rounded before the difference, so every processor writes the
// same bits: a fused multiply-add (ARM64 has one) moves the last bit of these.
TEST(MhFromMz, SameBitsOnEveryProcessor) {
  struct Case {
    double mz;
    double mh;
  };
  for (const Case& c : {Case{400.10, 0x1.2b9244c393e91p+10}, Case{450.12, 0x1.51161bcdd159bp+10},
                        Case{650.33, 0x1.e73e6db956787p+10}}) {
    const volatile double mz = c.mz;  // computed at run time, not folded by the compiler
    EXPECT_EQ(mhFromMz(3, mz), c.mh) << c.mz;
  }
}

}  // namespace
}  // namespace quillon
