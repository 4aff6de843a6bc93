#pragma once
// A scripted in-memory reader and a recording run status for the MSMAT branch tests.
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run_status.h"
#include "raw/raw_file_reader.h"

namespace quillon::msmat_test {

inline constexpr const char* Ms1Filter = "FTMS + p ESI Full ms [400.00-2000.00]";
inline constexpr const char* Ms2Filter = "ITMS + c ESI d Full ms2 445.12@cid35.00 [110.00-905.00]";

struct ScriptedScan {
  double retentionTime = 0.0;
  std::string filter;
  PeakArray peaks;
};

class ScriptedReader : public RawFileReader {
 public:
  std::vector<ScriptedScan> scans;
  // Called before each retentionTime / peakList with the scan number.
  std::function<void(int)> onRetentionTime;
  std::function<void(int)> onPeakList;
  int retentionTimeCalls = 0;
  std::vector<int> peakListScans;

  int openFile(const std::string&) override { return 0; }
  void selectStream(int, int) override {}
  int scanCount() override { return static_cast<int>(scans.size()); }
  double creationDate() override { return 0.0; }
  double upperMassLimit() override { return 2000.0; }
  double retentionTime(int scan) override {
    ++retentionTimeCalls;
    if (onRetentionTime) onRetentionTime(scan);
    return at(scan).retentionTime;
  }
  std::string scanFilter(int scan) override { return at(scan).filter; }
  double trailerValue(int, std::string_view) override { return 0.0; }
  ScanHeader scanHeader(int) override { return {}; }
  void peakList(int scan, PeakArray& out) override {
    peakListScans.push_back(scan);
    if (onPeakList) onPeakList(scan);
    out = at(scan).peaks;
  }
  void averagedPeakList(int, int, std::string_view, double, PeakArray& out) override { out.clear(); }
  void closeFile() override {}

 private:
  const ScriptedScan& at(int scan) {
    if (scan < 1 || scan > scanCount()) throw ReaderError(ReaderError::BadScan, "no scan " + std::to_string(scan));
    return scans[static_cast<std::size_t>(scan - 1)];
  }
};

// Every call as one line of text, in order.
class RecordingStatus : public RunStatus {
 public:
  std::vector<std::string> events;
  std::function<void(int)> onFileProgress;

  void enterRunningState() override { events.push_back("enterRunningState"); }
  void updateEnabledState() override { events.push_back("updateEnabledState"); }
  bool exchangeSettings() override { return true; }
  std::string destinationText() override { return {}; }
  void setBatchProgress(int done, int count) override {
    events.push_back("batch " + std::to_string(done) + "/" + std::to_string(count));
  }
  void setFileProgress(int position, int total, const std::string& label) override {
    events.push_back("progress " + std::to_string(position) + "/" + std::to_string(total) + " " + label);
    if (onFileProgress) onFileProgress(position);
  }
  void showMessage(const std::string& text) override { events.push_back("message " + text); }
  void showAlert(const std::string& text) override { events.push_back("alert " + text); }
  void pumpMessages() override {}
  void showBinSize(const std::string& text) override { events.push_back("binsize " + text); }
  void endDialog() override { events.push_back("endDialog"); }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.rfind("message ", 0) == 0 || e.rfind("binsize ", 0) == 0) out.push_back(e);
    }
    return out;
  }
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own under the test's temporary folder, removed at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::path(testing::TempDir()) / ("quillon_" + name)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quillon::msmat_test
