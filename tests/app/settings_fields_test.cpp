// The table of settings as the command line takes it: every row with an option
// reaches its own member and is listed in the usage text or in --help, and the
// options a report prints of its settings read back as those settings.
#include "engine/settings_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/field_rules.h"
#include "engine/report_feed.h"

namespace quillon {
namespace {

// Each row gets a fresh settings object and its own command line, so a value stored through the
// wrong member shows up as a mismatch on the row that caused it.
TEST(SettingRows, EveryOptionFillsItsOwnMember) {
  const std::string help = UsageText + longOptionsHelp();
  for (const SettingRow& f : SettingRows) {
    if (f.option.empty()) continue;
    const std::string option(f.option);
    SCOPED_TRACE(option);
    std::vector<std::string> args = {"run.raw", option};
    ConversionSettings s;
    const ConversionSettings defaults;
    // A value the field takes and no default holds.
    std::int32_t integer = 0;
    double number = 0;
    // The blank inside the value checks that one argument arrives whole and isn't split at blanks.
    const std::string text = "ms2 xyz";
    switch (f.kind) {
      case SettingRow::Flag:
        break;
      case SettingRow::Integer:
        // A row with a range uses its upper end, which also shows that the limit itself is
        // accepted; a row without one uses the default plus 7.
        integer = f.intRange ? f.intRange->high : defaults.*f.integer + 7;
        args.push_back(std::to_string(integer));
        break;
      case SettingRow::Number:
        number = f.numberRange ? f.numberRange->high : defaults.*f.number + 0.5;
        // The number goes out as text and is compared exactly below, so showNumber must keep
        // enough digits to give back the same double.
        args.push_back(showNumber(number));
        break;
      case SettingRow::Text:
        args.push_back(text);
        break;
    }
    const CommandLine line = parseCommandLine(args, s);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(line.errors.empty()) << line.errors.front();
    EXPECT_TRUE(line.ignored.empty());
    // Had the option not consumed its value, that value could turn up here as a second input file.
    EXPECT_EQ(s.rawFiles, std::vector<std::string>{"run.raw"});
    switch (f.kind) {
      case SettingRow::Flag:
        // A flag that was already 1 by default would pass the next check without the option doing
        // anything.
        EXPECT_EQ(defaults.*f.integer, 0);
        EXPECT_EQ(s.*f.integer, 1);
        break;
      case SettingRow::Integer:
        EXPECT_NE(defaults.*f.integer, integer);
        EXPECT_EQ(s.*f.integer, integer);
        break;
      case SettingRow::Number:
        EXPECT_NE(defaults.*f.number, number);
        EXPECT_EQ(s.*f.number, number);
        break;
      case SettingRow::Text:
        EXPECT_EQ(s.*f.text, text);
        break;
    }
    // The blanks on both sides keep an option from being found inside a longer one, as -ms1 would
    // be in -ms10.
    EXPECT_NE(help.find(" " + option + " "), std::string::npos);
  }
}

// The words of an options text; a quoted value (here without blanks) loses its quotes.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  // The text is split at single blanks: two in a row give an empty word, while one at the end adds
  // nothing.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    // "FTMS" with its quotes has 6 characters and keeps the middle 4. The size check leaves a lone
    // quote as it is.
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
    out.push_back(word);
    start = end + 1;
  }
  return out;
}

// outputMs2 and reportOnly keep their defaults here; the other two cases below set them. The text
// values must stay free of blanks, because words() would cut them apart.
ConversionSettings everyOptionChanged() {
  ConversionSettings s;
  s.outputMs1 = s.outputMs3 = s.outputSrm = s.outputMsmat = 1;
  s.binaryOutput = s.compressOutput = s.writeReport = 1;
  s.ms2MinPeaks = 10, s.ms2MinMH = 600, s.ms2MaxMH = 5000;
  s.mzMin = 150.25, s.mzMax = 1800.5, s.rtMin = 1.5, s.rtMax = 90;
  s.chargeFromPrecursor = s.usePrecursorMonoMz = s.exactPrecursor = s.allowChargeAbove5 = 1;
  s.chargeScreening = s.considerCharge4 = s.considerCharge5 = 1;
  s.filterTextEnabled = 1, s.filterText = "FTMS";
  s.customFileEnabled = 1, s.customFilterText = "ms2";
  s.averageScans = 1, s.averageWidth = 3;
  return s;
}

TEST(SettingRows, TheReportsOptionsReadBackAsItsSettings) {
  ConversionSettings ms2Report;
  ms2Report.outputMs2 = ms2Report.writeReport = 1;
  ConversionSettings reportOnly;
  reportOnly.writeReport = reportOnly.reportOnly = 1;
  reportOnly.chargeScreening = 1;
  const struct {
    const char* name;
    ConversionSettings settings;
  } cases[] = {{"defaults and -ms2", ms2Report}, {"every option changed", everyOptionChanged()},
               {"report only", reportOnly}};
  for (const auto& c : cases) {
    const std::string text = optionsText(c.settings);
    SCOPED_TRACE(std::string(c.name) + ": " + text);
    std::vector<std::string> args = words(text);
    args.insert(args.begin(), "run.raw");
    ConversionSettings read;
    const CommandLine line = parseCommandLine(args, read);
    EXPECT_TRUE(line.errors.empty()) << line.errors.front();
    EXPECT_TRUE(line.ignored.empty()) << line.ignored.front();
    // Rows without an option are compared too, so a setting that the options text can't carry must
    // be equal on both sides.
    for (const SettingRow& f : SettingRows) {
      SCOPED_TRACE(f.option);
      // The member pointer that is set tells the row's type; flags and integers share the integer
      // one.
      if (f.integer) {
        EXPECT_EQ(read.*f.integer, c.settings.*f.integer);
      } else if (f.number) {
        EXPECT_EQ(read.*f.number, c.settings.*f.number);
      } else {
        EXPECT_EQ(read.*f.text, c.settings.*f.text);
      }
    }
    EXPECT_EQ(read.customFileEnabled, c.settings.customFileEnabled);
  }
}

}  // namespace
}  // namespace quillon
