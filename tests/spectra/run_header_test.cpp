/*
 * Checks the text that buildRunHeader puts into six collections: one call must fill them alike,
 * and an OLE date must come out as month-day-year. Results are read back as raw 128-byte slots, so
 * offsets and terminators are tested along with the wording.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

// The string ends at the slot's first zero byte, so an unused slot reads as empty.
std::string slot(const SpectrumCollection& c, int n) { return std::string(c.headerLines().data() + 128 * n); }

std::string dateLineFor(double oleDate) {
  std::array<SpectrumCollection, 6> collections;
  buildRunHeader(oleDate, {}, collections);
  return slot(collections[0], 0);
}

TEST(RunHeader, FiveLinesInEveryCollection) {
  std::array<SpectrumCollection, 6> collections;
  buildRunHeader(40036.4375, "MS1/MS2", collections);
  for (const SpectrumCollection& c : collections) {
    EXPECT_EQ(slot(c, 0), "CreationDate\t8-11-2009\n");
    EXPECT_EQ(slot(c, 1), "Extractor\tQuillon\n");
    EXPECT_EQ(slot(c, 2), "ExtractorVersion\t2.0\n");
    EXPECT_EQ(slot(c, 3), "Comments\tQuillon, spectrum extraction from RAW files\n");
    EXPECT_EQ(slot(c, 4), "ExtractorOptions\tMS1/MS2\n");
    EXPECT_EQ(slot(c, 5), "");
    // Compares 16 slots of 128 bytes, including the bytes after each terminator, which slot()
    // cannot see.
    EXPECT_EQ(std::memcmp(c.headerLines().data(), collections[0].headerLines().data(), 2048), 0);
  }
}

// The day number is cut toward zero: -1.25 is day -1, 12-29-1899, where a floor would give 12-28.
// 40036.9999999999 lies some 9 microseconds before midnight and rounds into the next day, while
// 40036.999 is 86 seconds short and stays. NaN, infinities and days outside the years 100 to 9999
// print -1 for each part.
TEST(RunHeader, DateRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {
      {40036.0, "8-11-2009"},  {40036.999, "8-11-2009"},  {40238.25, "3-1-2010"},
      {0.0, "12-30-1899"},     {1.0, "12-31-1899"},       {-1.25, "12-29-1899"},
      {-0.5, "12-30-1899"},    {60.0, "2-28-1900"},       {61.0, "3-1-1900"},
      {-657434.0, "1-1-100"},  {2958465.5, "12-31-9999"}, {40036.9999999999, "8-12-2009"},
      {-657435.0, "-1--1--1"}, {2958466.0, "-1--1--1"},   {nan, "-1--1--1"},
      {inf, "-1--1--1"},       {-inf, "-1--1--1"},        {1e300, "-1--1--1"},
  };
  for (const auto& [ole, date] : cases) {
    EXPECT_EQ(dateLineFor(ole), std::string("CreationDate\t") + date + "\n") << ole;
  }
}

}  // namespace
}  // namespace quillon
