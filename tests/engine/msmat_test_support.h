#pragma once
// The conversion run's scripted reader and recording status, shaped for the MSMAT
// branch: one file already open and a hook before each peak list.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_run.h"

namespace quillon::msmat_test {

using engine_test::readFile;
using engine_test::RecordingStatus;
using engine_test::Scan;
using engine_test::ScratchFolder;

inline constexpr const char* Ms1Filter = engine_test::Ms1Line;
inline const std::string Ms2Filter = engine_test::ms2Line(445.12);

class MsmatReader : public engine_test::ScriptedReader {
 public:
  std::function<void(int)> onPeakList;  // scan

  MsmatReader() {
    files[Name];
    openFile(Name);
  }
  std::vector<Scan>& script() { return files[Name]; }
  void peakList(int scan, PeakArray& out) override {
    if (onPeakList) onPeakList(scan);
    ScriptedReader::peakList(scan, out);
  }

 private:
  static constexpr const char* Name = "run7.raw";
};

// A folder of its own under the test's temporary folder, removed at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::path(testing::TempDir()) / ("quillon_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Converts `input` alone into `dir` with the real readers, as the command line would.
inline FileOutcome convertInto(const std::string& input, ConversionSettings settings, const ScratchDir& dir) {
  settings.rawFiles = {input};
  settings.outputDirectory = dir.path().string();
  RecordingStatus status;
  const RunOutcome outcome = runOneAtATime(settings, status);
  EXPECT_EQ(outcome.files.size(), 1u);
  return outcome.files.empty() ? FileOutcome() : outcome.files[0];
}

// The message-field and bin-size texts shown, in order.
inline std::vector<std::string> shownTexts(const RecordingStatus& status) {
  std::vector<std::string> out;
  for (const auto& e : status.events) {
    if (e.starts_with("message ") || e.starts_with("binSize ")) out.push_back(e);
  }
  return out;
}

}  // namespace quillon::msmat_test
