// The quillon program itself: the command line converts on a machine without
// a display, and the dialog starts (and can picture itself) without arguments.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

// Runs the program with `args` and the current environment minus `drop`, plus
// `add`; returns its exit status, or -1 when it did not exit normally.
int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& drop,
               const std::vector<std::string>& add) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (std::find(drop.begin(), drop.end(), name) == drop.end()) env.push_back(entry);
  }
  env.insert(env.end(), add.begin(), add.end());
  std::vector<char*> argv{const_cast<char*>(QUILLON_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, QUILLON_BINARY, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("quillon_program_" + std::to_string(getpid()));
    fs::remove_all(folder);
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
  const int status = runProgram({}, {"QT_QPA_PLATFORM"},
                                {"QT_QPA_PLATFORM=offscreen", "QUILLON_SCREENSHOT=" + picture.string()});
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(fs::exists(picture));
  EXPECT_GT(fs::file_size(picture), 1000u);
}

}  // namespace
}  // namespace quillon::test
