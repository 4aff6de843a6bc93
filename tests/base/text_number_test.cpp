// Decimal numbers read from text: the scanner and the rules on it.
#include "base/text_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace quillon {
namespace {

TEST(TextNumber, LongestDecimalPrefixAfterBlanks) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"500.25@cid35.00", 500.25}, {"  810.79 [", 810.79}, {"1.5e2x", 150.0}, {"1e", 1.0},   {"+7", 7.0},
      {"-2.5", -2.5},              {".5", 0.5},            {"x1", 0.0},       {"", 0.0},     {"inf", 0.0},
      {"nan", 0.0},                {"0x10", 0.0},          {"+-1", 0.0},      {"-", 0.0},    {"12,5", 12.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
  EXPECT_EQ(numberInSpan("ab 12.5 cd", 2, 7), 12.5);
  EXPECT_EQ(numberInSpan("ab 12.5 cd", 2, 5), 12.0);  // the span ends the number
  EXPECT_EQ(numberInSpan("ab 12.5 cd", 7, 2), 0.0);
  EXPECT_EQ(numberInSpan("ab", 5, 9), 0.0);
  EXPECT_EQ(parseNumber(" 3.25 "), 3.25);
  EXPECT_FALSE(parseNumber("3.25x"));
  EXPECT_FALSE(parseNumber(""));
}

// One scanner serves every rule; the rules differ only in their blanks and in
// what a missing or out-of-range number reads as.
TEST(TextNumber, EveryRuleReadsTheSamePrefix) {
  struct Case {
    const char* text;
    std::optional<double> reader;   // leadingNumber: 0 for none or out of range
    std::optional<double> decimal;  // leadingDecimal: nothing for none or too large
  } cases[] = {
      {"450.5abc", 450.5, 450.5}, {"\t-.5", -0.5, -0.5}, {"1e400", 0.0, {}},  {"-1e400", 0.0, {}},
      {"1e-400", 0.0, 0.0},       {"inf", 0.0, {}},       {"nan", 0.0, {}},   {"\f7", 0.0, 7.0},
      {"+-1", 0.0, {}},           {"0x1p-1", 0.0, 0.0},   {".", 0.0, {}},     {"5.", 5.0, 5.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leadingNumber(c.text), c.reader) << c.text;
    EXPECT_EQ(leadingDecimal(c.text), c.decimal) << c.text;
  }
  EXPECT_TRUE(std::signbit(*leadingDecimal("-1e-400")));
  EXPECT_FALSE(std::signbit(leadingNumber("-1e-400")));
  EXPECT_TRUE(std::signbit(leadingNumber("-0")));
  const auto big = decimalPrefix("0.00000000001e999x");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->range, DecimalPrefix::TooLarge);
  EXPECT_EQ(big->length, 17u);
  EXPECT_EQ(decimalPrefix(std::string("0.") + std::string(400, '0') + "1")->range, DecimalPrefix::TooSmall);
  EXPECT_FALSE(decimalPrefix(" 1"));
}

}  // namespace
}  // namespace quillon
