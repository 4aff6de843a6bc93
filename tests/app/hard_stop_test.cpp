// The executable killed with SIGKILL at any moment: every final name is absent
// or holds a complete file, the earlier one or the new one, never a part.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console_support.h"

extern char** environ;

namespace quillon::console_test {
namespace {

namespace fs = std::filesystem;

// small.mzML's spectra repeated `times` over, numbered by position: a file
// large enough that a conversion takes a while.
std::string largeMzml(int times) {
  const std::string text = readFile(std::string(QUILLON_TEST_DATA) + "/small.mzML");
  const std::size_t head = text.find("<mzML");
  const std::size_t listOpen = text.find("<spectrumList");
  const std::size_t body = text.find('>', listOpen) + 1;
  const std::size_t listClose = text.find("</spectrumList>");
  std::string spectra = text.substr(body, listClose - body);
  for (std::size_t at = spectra.find("scan="); at != std::string::npos; at = spectra.find("scan=", at)) spectra[at] = 'S';
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + text.substr(head, listOpen - head) +
                    "<spectrumList count=\"" + std::to_string(48 * times) + "\">";
  for (int i = 0; i < times; ++i) out += spectra;
  return out + "</spectrumList></run></mzML>\n";
}

pid_t start(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(QUILLON_BINARY)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, QUILLON_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(HardStop, KilledAtAnyMomentEveryFinalNameIsWhole) {
  Scratch scratch;
  const std::string input = scratch.file("big.mzML");
  std::ofstream(input, std::ios::binary) << largeMzml(8);
  const std::vector<std::string> names = {"big.ms1", "big.ms2"};
  auto convert = [&](const std::string& folder, const std::string& decimals) {
    return std::vector<std::string>{input, "-ms1", "-ms2", "-pMZ", decimals, "-path", scratch.file(folder)};
  };
  // The earlier outputs (two m/z decimals) and what a whole run writes (four).
  ASSERT_EQ(finish(start(convert("earlier", "2"))), 0);
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(finish(start(convert("whole", "4"))), 0);
  const auto took = std::chrono::steady_clock::now() - began;
  for (double at : {0.1, 0.4, 0.8}) {
    SCOPED_TRACE("killed at " + std::to_string(at) + " of a run");
    fs::remove_all(scratch.file("out"));
    fs::copy(scratch.file("earlier"), scratch.file("out"));
    const pid_t pid = start(convert("out", "4"));
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(took * at));
    ::kill(pid, SIGKILL);
    finish(pid);
    for (const std::string& name : names) {
      const std::string now = readFile(scratch.file("out/" + name));
      EXPECT_TRUE(now == readFile(scratch.file("earlier/" + name)) || now == readFile(scratch.file("whole/" + name)))
          << name << " holds a part of a file";
    }
    // The next run converts and clears what the killed one left.
    ASSERT_EQ(finish(start(convert("out", "4"))), 0);
    for (const std::string& name : scratch.names("out")) EXPECT_EQ(name.find(".quillon-tmp-"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace quillon::console_test
