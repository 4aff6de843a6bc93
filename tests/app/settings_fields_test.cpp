// The table of settings fields as the command line takes it: every row with a
// long option reaches its own member and is listed in --help.
#include "app/settings_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace quillon {
namespace {

TEST(SettingsFields, EveryLongOptionFillsItsOwnMember) {
  const std::string help = longOptionsHelp();
  for (const SettingsField& f : SettingsFields) {
    if (f.longOption.empty()) continue;
    const std::string option(f.longOption);
    SCOPED_TRACE(option);
    std::vector<std::string> args = {"run.raw", option};
    ConversionSettings s;
    const ConversionSettings defaults;
    // A value the field takes and no default holds.
    std::int32_t integer = 0;
    double number = 0;
    const std::string text = "ms2 xyz";
    switch (f.kind) {
      case SettingsField::Flag:
        break;
      case SettingsField::Integer:
        integer = f.intRange ? f.intRange->high : defaults.*f.integer + 7;
        args.push_back(std::to_string(integer));
        break;
      case SettingsField::Number:
        number = f.numberRange ? f.numberRange->high : defaults.*f.number + 0.5;
        args.push_back(showNumber(number));
        break;
      case SettingsField::Text:
        args.push_back(text);
        break;
    }
    const CommandLine line = parseCommandLine(args, s);
    EXPECT_TRUE(line.errors.empty()) << line.errors.front();
    EXPECT_TRUE(line.ignored.empty());
    EXPECT_EQ(s.rawFiles, std::vector<std::string>{"run.raw"});
    switch (f.kind) {
      case SettingsField::Flag:
        EXPECT_EQ(defaults.*f.integer, 0);
        EXPECT_EQ(s.*f.integer, 1);
        break;
      case SettingsField::Integer:
        EXPECT_NE(defaults.*f.integer, integer);
        EXPECT_EQ(s.*f.integer, integer);
        break;
      case SettingsField::Number:
        EXPECT_NE(defaults.*f.number, number);
        EXPECT_EQ(s.*f.number, number);
        break;
      case SettingsField::Text:
        EXPECT_EQ(s.*f.text, text);
        break;
    }
    EXPECT_NE(help.find(" " + option + " "), std::string::npos);
  }
}

}  // namespace
}  // namespace quillon
