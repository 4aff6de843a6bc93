// Text quoted into messages: what a terminal would act on is written out, and
// nothing else changes (UTF-8 beyond the C1 controls stays as it is).
#include "base/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

TEST(Printable, ControlCharactersAreWrittenOut) {
  const struct Case {
    std::string text;
    std::string printed;
  } cases[] = {
      {"run.mzML: scan 3: bad zlib stream", "run.mzML: scan 3: bad zlib stream"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"tab\there\nline\r", "tab\\x09here\\x0aline\\x0d"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b" "2J", "csi\\u009b2J"},  // C1 as UTF-8
      {"\xc2\x80 and \xc2\x9f", "\\u0080 and \\u009f"},
      {"\xc2\xa0 \xc3\xa9 \xe2\x82\xac", "\xc2\xa0 \xc3\xa9 \xe2\x82\xac"},  // no-break space, e acute, euro
      {"\xc2", "\xc2"},                                                       // a cut sequence at the end
      {"\x9b lone", "\x9b lone"},  // not UTF-8: left for the reader of the bytes
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.printed) << c.text;
}

}  // namespace
}  // namespace quillon
