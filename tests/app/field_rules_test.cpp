/*
 * Checks how typed text becomes a number and how a number becomes text again. The leading-number
 * functions take the longest numeric start of a text, and the field functions build on the same
 * reading, write into the caller's variable and return ok with a message. Text without a number
 * leaves the variable as it was, but a number outside the range is stored and then reported. The
 * field tests reuse variables from call to call, so the order of their steps matters.
 */
#include "app/field_rules.h"
#include "base/text_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon {
namespace {

TEST(LeadingNumbers, ReadAsTheCLibraryDoes) {
  // Reading stops at the first character that no longer fits: "1e" gives 1 because an exponent
  // needs digits, and "0x10" gives 0. A value too small for a double becomes 0, while one too
  // large gives no result.
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"450.5abc", 450.5}, {"  -12.25", -12.25}, {"+3", 3.0},   {"\t.5", 0.5},
      {"5.", 5.0},         {"1e3x", 1000.0},     {"1e", 1.0},   {"-.5", -0.5},
      {"0x10", 0.0},       {"1e-400", 0.0},      {"abc", {}},   {"", {}},
      {"   ", {}},         {"+-1", {}},          {".", {}},     {"-", {}},
      {"inf", {}},         {"nan", {}},          {"1e400", {}}, {"-1e400", {}},
  };
  for (const auto& [text, expected] : numbers) EXPECT_EQ(leadingDecimal(text), expected) << '"' << text << '"';

  // Unlike decimals, integers beyond the range are held at the 32-bit limits. A fraction is cut
  // off, so "12.9" gives 12.
  const std::pair<const char*, std::optional<std::int32_t>> integers[] = {
      {"75", 75},
      {"  -12abc", -12},
      {"+7", 7},
      {"12.9", 12},
      {"007", 7},
      {"99999999999", std::numeric_limits<std::int32_t>::max()},
      {"-99999999999", std::numeric_limits<std::int32_t>::min()},
      {"", {}},
      {"x1", {}},
      {"+-1", {}},
      {"- 1", {}},
      {".5", {}},
  };
  for (const auto& [text, expected] : integers)
    EXPECT_EQ(leadingInteger(text), expected) << '"' << text << '"';
}

TEST(FieldRead, IntegerFields) {
  std::int32_t value = 75;
  FieldRead read = readIntegerField("", value, IntRange{0, 50000});
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.message, "Enter an integer.");
  // Empty text holds no number, so 75 survives the failed read.
  EXPECT_EQ(value, 75);

  std::int32_t precision = 1;
  read = readIntegerField("0", precision, IntRange{1, 8});
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.message, "Enter an integer between 1 and 8.");
  EXPECT_EQ(precision, 0);  // stored before the check

  std::int32_t mzPrecision = 4;
  read = readIntegerField("0", mzPrecision, IntRange{0, 8});
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.message, "");
  EXPECT_EQ(mzPrecision, 0);

  std::int32_t peaks = 0;
  EXPECT_EQ(readIntegerField("50001", peaks, IntRange{0, 50000}).message,
            "Enter an integer between 0 and 50000.");
  EXPECT_EQ(readIntegerField("-1", peaks, IntRange{0, 50000}).message,
            "Enter an integer between 0 and 50000.");
  // The limits are inclusive: 50000 passes where 50001 was refused.
  EXPECT_TRUE(readIntegerField("50000", peaks, IntRange{0, 50000}).ok);

  std::int32_t width = 1;
  // Without a range any integer is accepted, negative ones included.
  EXPECT_TRUE(readIntegerField("-3", width).ok);
  EXPECT_EQ(width, -3);
}

TEST(FieldRead, NumberFields) {
  double mzMin = 0.0;
  FieldRead read = readNumberField("450.5abc", mzMin);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(mzMin, 450.5);
  read = readNumberField("abc", mzMin);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.message, "Enter a number.");
  // The failed read keeps the 450.5 stored by the call before it.
  EXPECT_EQ(mzMin, 450.5);

  double rtMax = 1000.0;
  EXPECT_TRUE(readNumberField("9999", rtMax, NumberRange{0, 9999}).ok);
  read = readNumberField("10000", rtMax, NumberRange{0, 9999});
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.message, "Enter a number between 0 and 9999.");
  // The refused 10000 is in the variable all the same, so a caller must look at ok before using
  // the value.
  EXPECT_EQ(rtMax, 10000.0);
  EXPECT_EQ(readNumberField("1", rtMax, NumberRange{0.5, 2.25}).message, "");
  EXPECT_EQ(readNumberField("3", rtMax, NumberRange{0.5, 2.25}).message,
            "Enter a number between 0.5 and 2.25.");
}

TEST(ShowNumber, FifteenSignificantDigitsShortestForm) {
  // Fifteen digits hide binary rounding, so 0.1 prints as "0.1". Longer values are rounded, as
  // 123456789012345678 shows, and trailing zeros are dropped. Very large and very small numbers
  // change to exponent form with at least two exponent digits.
  const std::pair<double, const char*> cases[] = {
      {1000.0, "1000"},
      {0.5, "0.5"},
      {2000.0, "2000"},
      {0.0, "0"},
      {9999.0, "9999"},
      {-12.25, "-12.25"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {123456789012345678.0, "1.23456789012346e+17"},
      {1e-7, "1e-07"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(showNumber(value), text) << value;
}

}  // namespace
}  // namespace quillon
