/*
 * Gives writer tests a temporary folder, reads and writes whole files as raw bytes, and captures
 * what code prints to standard output.
 */
#pragma once
// Scratch folders and file helpers for the writer tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillon::testing {

// A folder of its own per test, removed afterwards.
class ScratchFolder {
 public:
  // Must run inside a test, since the path takes the running test's name. A second instance in the
  // same test gets the same path and wipes the first one's files, so keep one alive at a time.
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() / ("quillon-spectra-" + std::to_string(::getpid()) + "-" +
                                                      info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Yields a zero value when too few bytes remain: four bytes at offset 6 of 8 would need 10. T must
// be trivially copyable; memcpy allows any alignment.
template <typename T>
T readAt(const std::string& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Standard output of `action`, which runs while it is captured.
template <typename F>
std::string capturedStdout(F&& action) {
  // Sends earlier buffered text to the real output so it stays out of the capture.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace quillon::testing
