// The table of settings fields as the dialog and the command line both take it:
// every control of a row is exchanged into the row's member, and a setting with
// a control and a long option refuses the same values with the same message.
#include "app/settings_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dialog/dialog_bindings.h"

namespace quillon {
namespace {

TEST(SettingsFields, EveryControlIsExchangedIntoItsMember) {
  for (const SettingsField& f : SettingsFields) {
    const FieldBinding* b = bindingOf(f.control);
    ASSERT_NE(b, nullptr) << f.control;
    EXPECT_EQ(b->kind, f.kind) << f.control;
    EXPECT_TRUE(b->integer == f.integer && b->number == f.number && b->text == f.text) << f.control;
  }
}

// Values at and past each end of the range, or plainly large and negative ones.
std::vector<std::string> probes(const SettingsField& f) {
  if (f.intRange) {
    const IntRange r = *f.intRange;
    return {std::to_string(r.low - 1), std::to_string(r.low), std::to_string(r.high),
            std::to_string(r.high + 1)};
  }
  if (f.numberRange) {
    const NumberRange r = *f.numberRange;
    return {showNumber(r.low - 0.5), showNumber(r.low), showNumber(r.high), showNumber(r.high + 0.5)};
  }
  return {"-5", "0", "70000", "123456789"};
}

TEST(SettingsFields, DialogAndCommandLineRefuseTheSameValues) {
  for (const SettingsField& f : SettingsFields) {
    if (f.option.empty()) continue;
    if (f.kind != SettingsField::Integer && f.kind != SettingsField::Number) continue;
    const FieldBinding& b = *bindingOf(f.control);
    const std::string option(f.option);
    for (const std::string& text : probes(f)) {
      SCOPED_TRACE(option + " " + text);
      ConversionSettings viaDialog, viaLine;
      const FieldRead read = f.kind == SettingsField::Integer
                                 ? readIntegerField(text, viaDialog.*b.integer, b.intRange)
                                 : readNumberField(text, viaDialog.*b.number, b.numberRange);
      const CommandLine line = parseCommandLine({"run.raw", option + "=" + text}, viaLine);
      if (read.ok) {
        EXPECT_TRUE(line.errors.empty()) << line.errors.front();
        if (f.integer) {
          EXPECT_EQ(viaLine.*f.integer, viaDialog.*f.integer);
        } else {
          EXPECT_EQ(viaLine.*f.number, viaDialog.*f.number);
        }
      } else {
        ASSERT_EQ(line.errors.size(), 1u);
        EXPECT_EQ(line.errors.front(), option + " " + text + ": " + read.message);
      }
    }
  }
}

}  // namespace
}  // namespace quillon
