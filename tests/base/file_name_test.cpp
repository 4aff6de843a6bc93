// Every place that names a file by its path's last part reads it here; some
// read it through std::filesystem before, so the two must agree on every shape.
#include "base/file_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quillon {
namespace {

TEST(FileName, IsThePartAfterTheLastSlash) {
  const struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"run.RAW", "run.RAW"},  {"data/run.RAW", "run.RAW"}, {"/abs/dir/run.mzML.gz", "run.mzML.gz"},
      {"dir/", ""},            {"/", ""},                   {"", ""},
      {"a//b", "b"},           {"//host/x", "x"},           {"dir/.", "."},
      {"..", ".."},            {"dir/.hidden", ".hidden"},  {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(fileNameOf(c.path), std::filesystem::path(c.path).filename().string()) << c.path;
  }
}

}  // namespace
}  // namespace quillon
