// Hard stops: the executable killed with SIGKILL at any moment leaves every
// final name absent or whole (the earlier file or the new one, never a part);
// a full disk fails the file it struck and the batch goes on.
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
  std::vector<std::string> words = test_support::programArgv();
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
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

TEST(HardStop, AFullDiskFailsItsFileAndTheBatchGoesOn) {
  Scratch scratch;
  fs::copy_file(std::string(QUILLON_TEST_DATA) + "/small.mzML", scratch.file("full.mzML"));
  fs::copy_file(std::string(QUILLON_TEST_DATA) + "/small.zlib.mzML", scratch.file("next.mzML"));
  fs::create_directory(scratch.file("out"));
  std::ofstream(scratch.file("out/full.ms1")) << "earlier\n";
  const std::vector<std::string> args = {"full.mzML", "next.mzML", "-ms1", "-ms2", "-path", "out"};
  const Ran ran = runQuillon(scratch, args,
                             {"LD_PRELOAD=" + std::string(QUILLON_FULL_DISK_SHIM), "QUILLON_TEST_FULL_NAME=/out/.full.",
                              "QUILLON_TEST_FULL_AFTER=300000", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_NE(ran.err.find("Cannot convert full.mzML: Cannot write"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("No space left on device"), std::string::npos) << ran.err;
  EXPECT_EQ(readFile(scratch.file("out/full.ms1")), "earlier\n");
  ASSERT_EQ(runQuillon(scratch, {"next.mzML", "-ms1", "-ms2", "-path", "alone"}).status, 0);
  EXPECT_EQ(scratch.names("out"), (std::vector<std::string>{"full.ms1", "next.ms1", "next.ms2"}));
  for (const std::string name : {"next.ms1", "next.ms2"})
    EXPECT_TRUE(readFile(scratch.file("out/" + name)) == readFile(scratch.file("alone/" + name))) << name;
}

// The mzML's writing fails on its own thread past its first megabyte (the
// input's SHA-1 written in place and the document hashed by then): the error
// names the file, no part of the mzML is left and the earlier one stays.
TEST(HardStop, AFullDiskFailsTheMzmlAndKeepsTheEarlierOne) {
  Scratch scratch;
  fs::copy_file(std::string(QUILLON_TEST_DATA) + "/small.mzML", scratch.file("full.mzML"));
  fs::create_directory(scratch.file("out"));
  std::ofstream(scratch.file("out/full.mzML")) << "earlier\n";
  const Ran ran = runQuillon(scratch, {"full.mzML", "--mzml", "-path", "out"},
                             {"LD_PRELOAD=" + std::string(QUILLON_FULL_DISK_SHIM), "QUILLON_TEST_FULL_NAME=/out/.full.",
                              "QUILLON_TEST_FULL_AFTER=1500000", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_NE(ran.err.find("Cannot convert full.mzML: Cannot write"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("No space left on device"), std::string::npos) << ran.err;
  EXPECT_EQ(readFile(scratch.file("out/full.mzML")), "earlier\n");
  EXPECT_EQ(scratch.names("out"), std::vector<std::string>{"full.mzML"});
}

// A file-size limit (ulimit -f) strikes like a full disk: the file that outgrew
// it fails with EFBIG and the batch goes on, instead of the signal ending it.
TEST(HardStop, AFileSizeLimitFailsItsFileAndTheBatchGoesOn) {
  Scratch scratch;
  const std::string data = QUILLON_TEST_DATA;
  const std::string command = "cd '" + scratch.file("") + "' && ulimit -f 200 && env -u DISPLAY QT_QPA_PLATFORM=none " +
                              test_support::programCommand() + " '" + data + "/small.mzML' '" + data +
                              "/tiny.pwiz.1.1.mzML' -ms1 -ms2 -path out 2>err.log >/dev/null";
  const int raw = std::system(("bash -c \"" + command + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const std::string err = readFile(scratch.file("err.log"));
  EXPECT_NE(err.find("Cannot convert " + data + "/small.mzML"), std::string::npos) << err;
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  EXPECT_EQ(scratch.names("out"), (std::vector<std::string>{"tiny.pwiz.1.1.ms1", "tiny.pwiz.1.1.ms2"}));
}

}  // namespace
}  // namespace quillon::console_test
