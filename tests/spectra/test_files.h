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

#include "spectra/spectrum.h"

namespace quillon::testing {

// Two header lines, then two records of one block: scan 1 without peaks, scan 2
// with one, and the text the block reads as.
inline SpectrumCollection twoHeaderLines() {
  SpectrumCollection header;
  header.addHeaderLine("First\tline\n");
  header.addHeaderLine("Third\tline\n");
  return header;
}
inline constexpr const char* TwoHeaderLinesText = "H\tFirst\tline\nH\tThird\tline\n";
inline SpectrumCollection twoShortRecords() {
  SpectrumCollection batch;
  Spectrum a;
  a.firstScan = 1;
  Spectrum b;
  b.firstScan = 2;
  b.peaks.push_back({100.0, 50.0f});
  batch.addSpectrum(a);
  batch.addSpectrum(b);
  return batch;
}
inline constexpr const char* TwoShortRecordsText = "S\t1\t0\nS\t2\t0\n100.0000 50\n";

// A tandem record with every field set, two charge states and three peaks: 128
// bytes in the binary form.
inline Spectrum fullRecord() {
  Spectrum s;
  s.scanKind = ScanKind::Ms2;
  s.firstScan = 101;
  s.lastScan = 103;
  s.precursorMz = 722.3349;
  s.retentionTime = 23.456789f;
  s.basePeakIntensity = 1234.5f;
  s.basePeakMz = 445.120483;
  s.conversionA = -0.0123;
  s.conversionB = 1e-7;
  s.totalIonCurrent = 98765.4321;
  s.ionInjectionTime = 12.75f;
  s.chargeStates.push_back({2, 1443.66});
  s.chargeStates.push_back({3, 2165.48});
  s.peaks.push_back({100.5, 10.0f});
  s.peaks.push_back({200.25, 20.5f});
  s.peaks.push_back({300.125, -1.0f});
  return s;
}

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
