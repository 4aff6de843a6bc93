// The table of settings as the command line takes it: every row with an option
// reaches its own member and is listed in the usage text or in --help.
#include "engine/settings_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/field_rules.h"

namespace quillon {
namespace {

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
    const std::string text = "ms2 xyz";
    switch (f.kind) {
      case SettingRow::Flag:
        break;
      case SettingRow::Integer:
        integer = f.intRange ? f.intRange->high : defaults.*f.integer + 7;
        args.push_back(std::to_string(integer));
        break;
      case SettingRow::Number:
        number = f.numberRange ? f.numberRange->high : defaults.*f.number + 0.5;
        args.push_back(showNumber(number));
        break;
      case SettingRow::Text:
        args.push_back(text);
        break;
    }
    const CommandLine line = parseCommandLine(args, s);
    EXPECT_TRUE(line.errors.empty()) << line.errors.front();
    EXPECT_TRUE(line.ignored.empty());
    EXPECT_EQ(s.rawFiles, std::vector<std::string>{"run.raw"});
    switch (f.kind) {
      case SettingRow::Flag:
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
    EXPECT_NE(help.find(" " + option + " "), std::string::npos);
  }
}

}  // namespace
}  // namespace quillon
