// The quillon program itself: the command line converts on a machine without
// a display, and the dialog starts (and can picture itself) without arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "child_process.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

// The variables named in drop leave the child's environment and the NAME=value entries of add
// enter it; the tests read the result as the exit status.
int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& drop,
               const std::vector<std::string>& add) {
  return runProcess(QUILLON_BINARY, args, drop, add);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart; an id can come back, so
    // remains under that name are cleared first.
    folder = fs::temp_directory_path() / ("quillon_program_" + std::to_string(getpid()));
    fs::remove_all(folder);
    // Nothing is ever put into this folder, so a plugin path that points to it yields no platform
    // plugin.
    fs::create_directories(folder / "no-plugins");
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(ProgramTest, CommandLineConvertsWithoutADisplay) {
  const int status = runProgram({QUILLON_TEST_DATA "/small.mzML", "-ms2", "-path", folder.string()},
                                {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                                {"QT_QPA_PLATFORM_PLUGIN_PATH=" + (folder / "no-plugins").string()});
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(fs::exists(folder / "small.ms2"));
  EXPECT_GT(fs::file_size(folder / "small.ms2"), 0u);
}

TEST_F(ProgramTest, DialogStartsAndPicturesItself) {
  const fs::path picture = folder / "dialog.png";
  // QT_QPA_PLATFORM is dropped before it is set, so the caller's own platform cannot win over
  // offscreen.
  const int status = runProgram({}, {"QT_QPA_PLATFORM"},
                                {"QT_QPA_PLATFORM=offscreen", "QUILLON_SCREENSHOT=" + picture.string()});
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(fs::exists(picture));
  EXPECT_GT(fs::file_size(picture), 1000u);
}

}  // namespace
}  // namespace quillon::test
