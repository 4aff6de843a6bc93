// The bin-size rule: texts in, bin width, "Bin Size: " field and message out.
#include "matrix/bin_size.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon {
namespace {

// The remainder is passed as text, so the message is compared with all ten decimals exactly as
// printed.
std::string refusal(const char* remainder) {
  return std::string("Error with bin size: must divide evenly into basis of 1.00000\nremainder of division is ") +
         remainder;
}

struct BinSizeCase {
  const char* text;
  bool ok;
  std::int32_t binsPerUnit;
  double binSize;
  const char* field;
  std::string message;
};

// GoogleTest finds this overload through the argument's namespace and prints the input text in
// failure reports instead of the struct's raw bytes.
void PrintTo(const BinSizeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class BinSizeText : public testing::TestWithParam<BinSizeCase> {};

TEST_P(BinSizeText, GivesWidthFieldAndMessage) {
  const BinSizeCase& c = GetParam();
  // 0.75 is the width already in force. It comes back unchanged, with an empty field, for a bad
  // fraction such as "5/0"; a number that was read but refused, such as "0.3", is returned itself.
  const BinSizeOutcome outcome = applyBinSize(c.text, 0.75);
  EXPECT_EQ(outcome.ok, c.ok);
  EXPECT_EQ(outcome.binsPerUnit, c.binsPerUnit);
  EXPECT_DOUBLE_EQ(outcome.binSize, c.binSize);
  EXPECT_EQ(outcome.binSizeField, c.field);
  EXPECT_EQ(outcome.message, c.message);
}

// The remainder is what is left of 1 after the whole bins: three bins of 0.3 leave 0.1, three of
// 0.33333 leave 0.00001, and a width of 2 fits no bin, leaving 1. "-0.5" leaves nothing, yet its
// count of -2 is still refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, BinSizeText,
    testing::Values(
        BinSizeCase{"1.0", true, 1, 1.0, "1.00000", "bin_size changed to 1.00000"},
        BinSizeCase{"0.1", true, 10, 0.1, "0.10000", "bin_size changed to 0.10000"},
        BinSizeCase{"  0.01\t", true, 100, 0.01, "0.01000", "bin_size changed to 0.01000"},
        BinSizeCase{"0.3", false, -1, 0.3, "0.30000", refusal("0.1000000000")},
        BinSizeCase{"2", false, -1, 2.0, "2.00000", refusal("1.0000000000")},
        BinSizeCase{"1/3", true, 3, 1.0 / 3.0, "0.33333", "bin_size changed to 0.33333"},
        // What the field shows after 1/3 is refused when a later run reads it back.
        BinSizeCase{"0.33333", false, -1, 0.33333, "0.33333", refusal("0.0000100000")},
        BinSizeCase{" 1 / 4 ", true, 4, 0.25, "0.25000", "bin_size changed to 0.25000"},
        BinSizeCase{"0/5", false, -1, 0.75, "", "invalid bin size"},
        BinSizeCase{"5/0", false, -1, 0.75, "", "invalid bin size"},
        BinSizeCase{"abc/2", false, -1, 0.75, "", "invalid bin size"},
        // A leading slash forms no fraction: the value is 0, which no count of bins fills.
        BinSizeCase{"/4", false, -1, 0.0, "0.00000", refusal("1.0000000000")},
        BinSizeCase{"", false, -1, 0.0, "0.00000", refusal("1.0000000000")},
        BinSizeCase{"-0.5", false, -2, -0.5, "-0.50000", refusal("0.0000000000")},
        BinSizeCase{"0.5abc", true, 2, 0.5, "0.50000", "bin_size changed to 0.50000"},
        BinSizeCase{"+0.5", true, 2, 0.5, "0.50000", "bin_size changed to 0.50000"},
        BinSizeCase{"1e-300", false, -1, 1e-300, "0.00000", refusal("1.0000000000")},
        // 1/64 lies exactly halfway at five decimals: ties round away from zero.
        BinSizeCase{"1/64", true, 64, 0.015625, "0.01563", "bin_size changed to 0.01563"}));

// Reading stops at the "x", leaving the 0 before it; a strtod-style parse would accept the text as
// 0.5. The result is that zero, not the width of 1.0 passed in.
TEST(BinSizeRule, HexadecimalIsNotADecimalNumber) {
  const BinSizeOutcome outcome = applyBinSize("0x1p-1", 1.0);
  EXPECT_DOUBLE_EQ(outcome.binSize, 0.0);
  EXPECT_FALSE(outcome.ok);
}

TEST(BinSizeRule, RoundHalfUpGoesUpAtHalvesAndDownForNegatives) {
  struct {
    // Below zero, any fraction goes down to the next whole number: -2.4 becomes -3, although -2 is
    // nearer, while -2.0 stays.
    double x, expected;
  } const cases[] = {{2.5, 3.0}, {2.4999, 2.0}, {0.5, 1.0}, {3.0, 3.0}, {0.0, 0.0},
                     {-2.0, -2.0}, {-2.4, -3.0}, {-2.5, -3.0}, {-2.6, -3.0}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfUp(c.x), c.expected) << c.x;
}

TEST(BinSizeRule, BinsPerUnitAcceptsOnlyWidthsThatFillTheUnit) {
  // Starts at a value none of the checks accept, so a call that fails to set the remainder is
  // noticed.
  double r = -1.0;
  EXPECT_EQ(binsPerUnit(0.25, 1.0, r), 4);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(binsPerUnit(0.01, 1.0, r), 100);
  // 0.01 has no exact binary form, so a tiny remainder is tolerated here, whereas 0.25 must leave
  // exactly 0.
  EXPECT_LE(r, 1e-8);
  EXPECT_EQ(binsPerUnit(0.3, 1.0, r), -1);
  EXPECT_NEAR(r, 0.1, 1e-12);
  // A zero width fills nothing, so the whole unit is left over.
  EXPECT_EQ(binsPerUnit(0.0, 1.0, r), -1);
  EXPECT_EQ(r, 1.0);
  // NaN makes ordinary comparisons false, so it could slip past a range check; it has to be
  // refused like a width that does not fit.
  EXPECT_EQ(binsPerUnit(std::nan(""), 1.0, r), -1);
  // Negative widths divide the unit a negative number of times.
  EXPECT_EQ(binsPerUnit(-0.5, 1.0, r), -2);
}

}  // namespace
}  // namespace quillon
