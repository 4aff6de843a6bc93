// A stop from the command line: the part it keeps never replaces a complete
// earlier file, and the summary names both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console_support.h"

namespace quillon::console_test {
namespace {

namespace fs = std::filesystem;
const std::string Data = QUILLON_TEST_DATA;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(StopOverEarlierOutputs, TheEarlierFilesStayAndThePartGoesBesideThem) {
  Scratch scratch;
  const std::string generator = Data + "/../../bench/make_big_mzml.py";
  ASSERT_EQ(std::system(("python3 '" + generator + "' '" + scratch.file("big.mzML") + "' 30 >/dev/null").c_str()), 0);
  const std::vector<std::string> args = {scratch.file("big.mzML"), "-ms1", "-ms2", "-msmat", "-o", scratch.file("out")};
  ASSERT_EQ(runQuillon(scratch, args).status, 0);
  std::vector<std::string> earlier;
  for (const char* name : {"big.ms1", "big.ms2", "big.msmat"}) earlier.push_back(readFile(scratch.file("out/") + name));

  const std::string log = scratch.file("stop.log");
  std::vector<std::string> again = args;
  const pid_t child = startQuillon(again, log);
  ASSERT_GT(child, 0);
  EXPECT_EQ(signalWhen(child, SIGTERM, [&] { return contains(readFile(log), "Writing MS1 Buffer"); }), 1);
  const std::string err = readFile(log);
  // Every complete file of the first run is as it was; the spectra converted
  // before the stop are whole spectra beside them.
  const char* names[] = {"big.ms1", "big.ms2", "big.msmat"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_TRUE(readFile(scratch.file("out/") + names[i]) == earlier[i]) << names[i] << " was replaced";
  const std::string part = readFile(scratch.file("out/big.partial.ms1"));
  ASSERT_FALSE(part.empty());
  EXPECT_TRUE(earlier[0].starts_with(part) && earlier[0].compare(part.size(), 2, "S\t") == 0);
  // The matrix's rows are made in the same walk: one cut short is not kept,
  // and the earlier one stays.
  EXPECT_FALSE(fs::exists(scratch.file("out/big.partial.msmat")));
  EXPECT_TRUE(contains(err, "kept the earlier " + scratch.file("out/big.ms1") + "; the part up to the stop is " +
                                scratch.file("out/big.partial.ms1")))
      << err;
  EXPECT_TRUE(contains(err, "big.mzML: stopped in ")) << err;
}

}  // namespace
}  // namespace quillon::console_test
