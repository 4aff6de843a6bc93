// The tables of kinds: properties that the names of files, the detection of
// existing files and the report's rows rely on.
#include "base/kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace quillon {
namespace {

// A file name tells its output and form: no two rows share a suffix, and a
// spectrum kind has one per form while MSMAT and the report keep theirs in every form.
TEST(Kinds, EverySuffixNamesOneOutput) {
  std::map<std::string, int> owner;
  for (int k = 0; k < OutputCount; ++k) {
    const OutputKindInfo& row = OutputKinds[k];
    const std::set<std::string> own(std::begin(row.suffix), std::end(row.suffix));
    EXPECT_EQ(own.size(), row.spectra ? std::size_t{FormCount} : std::size_t{1}) << row.name;
    for (const std::string& suffix : own) {
      EXPECT_TRUE(suffix.starts_with(".")) << suffix;
      const auto [at, fresh] = owner.emplace(suffix, k);
      EXPECT_TRUE(fresh) << suffix << " of " << row.name << " is also " << OutputKinds[at->second].name
                         << "'s";
    }
  }
}

// The first suffix that ends a name decides what an existing file is, and an
// output's name is its base name and suffix: no suffix may end another.
TEST(Kinds, NoSuffixEndsAnother) {
  std::set<std::string> all;
  for (const OutputKindInfo& row : OutputKinds) {
    all.insert(std::begin(row.suffix), std::end(row.suffix));
    all.insert(row.capitals);
  }
  for (const std::string& a : all) {
    for (const std::string& b : all) {
      if (a == b) continue;
      EXPECT_FALSE(a.ends_with(b)) << a << " ends with " << b;
    }
  }
}

TEST(Kinds, CapitalsAreTheTextSuffixInCapitals) {
  for (const OutputKindInfo& row : OutputKinds) {
    std::string upper = row.suffix[FormText];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(row.capitals, upper) << row.name;
  }
}

// The report's rows and the summaries name kinds: each name and each option once;
// an output written beside another is asked for by that one's option.
TEST(Kinds, NamesAndOptionsAreUnique) {
  std::set<std::string_view> names, options;
  for (const ScanKindInfo& row : ScanKinds) EXPECT_TRUE(names.insert(row.name).second) << row.name;
  std::set<std::string_view> outputNames;
  for (const OutputKindInfo& row : OutputKinds) {
    EXPECT_TRUE(outputNames.insert(row.name).second) << row.name;
    if (row.with != OutputCount) {
      EXPECT_STREQ(row.option, OutputKinds[row.with].option) << row.name;
      EXPECT_EQ(OutputKinds[row.with].with, OutputCount) << row.name << ": beside an output of its own";
      continue;
    }
    EXPECT_TRUE(options.insert(row.option).second) << row.option;
    EXPECT_TRUE(std::string_view(row.option).starts_with("-")) << row.option;
  }
}

// A spectrum record's kind is a stored number: one of no kind, as a damaged or
// future record may hold, counts as every other scan, never past the table.
TEST(Kinds, ANumberOfNoKindReadsAsOther) {
  for (const std::int32_t number : {5, 7, 9, -1, 1000}) {
    const ScanKind kind = static_cast<ScanKind>(number);
    EXPECT_EQ(scanKindRow(kind), ScanKindCount - 1) << number;
    EXPECT_FALSE(isTandem(kind) || carriesPrecursor(kind)) << number;
    EXPECT_EQ(scanKindInfo(kind).output, OutputKindCount) << number;
  }
}

// Tandem scans are the ones charge states are given to; every one carries a
// precursor, and so does SRM, which has none.
TEST(Kinds, TandemAndPrecursorColumns) {
  const std::pair<ScanKind, std::pair<bool, bool>> expected[] = {
      {ScanKind::Ms1, {false, false}},  {ScanKind::Ms2, {true, true}},   {ScanKind::Ms3, {true, true}},
      {ScanKind::Zs, {false, false}},   {ScanKind::Uzs, {false, false}}, {ScanKind::Srm, {false, true}},
      {ScanKind::Skip, {false, false}},
  };
  for (const auto& [kind, columns] : expected) {
    EXPECT_EQ(isTandem(kind), columns.first) << scanKindInfo(kind).name;
    EXPECT_EQ(carriesPrecursor(kind), columns.second) << scanKindInfo(kind).name;
  }
}

}  // namespace
}  // namespace quillon
