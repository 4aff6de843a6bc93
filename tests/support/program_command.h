#pragma once
// How the tests start the quillon program. A build for another processor (an
// arm64 build tested on x86-64) has its programs run by an emulator, and this
// machine cannot run them by themselves: QUILLON_EMULATOR then holds the
// emulator's words ("qemu-aarch64-static -L /sysroot"), put before the program.
#include <sstream>
#include <string>
#include <vector>

#ifndef QUILLON_EMULATOR
#define QUILLON_EMULATOR ""
#endif

namespace quillon::test_support {

// The program's argv up to its own arguments: the emulator's words, then the program.
inline std::vector<std::string> programArgv() {
  std::vector<std::string> argv;
  std::istringstream words(QUILLON_EMULATOR);
  for (std::string word; words >> word;) argv.push_back(word);
  argv.emplace_back(QUILLON_BINARY);
  return argv;
}

// The same words for a shell command, each in single quotes.
inline std::string programCommand() {
  std::string command;
  for (const std::string& word : programArgv()) command += (command.empty() ? "'" : " '") + word + "'";
  return command;
}

}  // namespace quillon::test_support
