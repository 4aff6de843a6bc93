#pragma once
// A scripted in-memory reader serving several named files, a recording run status
// and a scratch output folder, for the conversion run tests.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/run_status.h"
#include "raw/raw_file_reader.h"

namespace quillon::engine_test {

inline constexpr const char* Ms1Line = "FTMS + p ESI Full ms [400.00-2000.00]";
inline std::string ms2Line(double precursor) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(2);
  text << "ITMS + c ESI d Full ms2 " << precursor << "@cid35.00 [110.00-2000.00]";
  return text.str();
}

// A scan's number is not stored: it is the position in the file's vector plus one. ms1Scan and
// ms2Scan fill the members by position, so reordering them breaks both.
struct Scan {
  double rt = 0.0;
  std::string filter;
  PeakArray peaks;
  // The transparent comparison lets trailerValue search with a string_view without building a
  // string.
  std::map<std::string, double, std::less<>> trailer;
  ScanHeader header;
};

// Peaks at 100, 101, ... with intensity 10 each.
inline PeakArray ladder(int count, double start = 100.0) {
  PeakArray peaks;
  // ladder(3, 400.0) gives 400, 401 and 402; a count of zero or less gives no peaks.
  for (int i = 0; i < count; ++i) peaks.push_back({start + i, 10.0});
  return peaks;
}

inline Scan ms1Scan(double rt) { return {rt, Ms1Line, ladder(3, 400.0), {}, {}}; }
inline Scan ms2Scan(double rt, double precursor = 500.0, int peaks = 80) {
  return {rt, ms2Line(precursor), ladder(peaks), {}, {}};
}

// Holds its own copy of the filter, because the argument arrives as a string_view that may not
// outlive the call.
struct AverageCall {
  int first;
  int last;
  std::string filter;
  double cutoff;
};

class ScriptedReader : public RawFileReader {
 public:
  // Keyed by the exact path passed to openFile. The open file is a pointer into this map, so
  // erasing its entry would leave that pointer dangling; adding other files does not.
  std::map<std::string, std::vector<Scan>> files;
  std::string failFile;  // retentionTime of failScan in this file throws
  // The file and the scan must both match, so the same scan number in another file still answers.
  int failScan = 0;
  std::string failStreamFile;  // selectStream throws for this file
  // Each hook runs after its call is recorded and before the answer is given, so a scan whose hook
  // throws is still in the log.
  std::function<void(const std::string&, int)> onRetentionTime;  // (file, scan)
  std::function<void(const std::string&, int)> onScanFilter;     // (file, scan)
  std::function<void(const std::string&)> onOpen;                // (file); may throw
  std::function<void(const std::string&, int)> onPeakList;       // (file, scan); may throw
  // The answer to every averaging call, whatever range or filter was asked for: peaks at 500 and
  // 501.
  PeakArray averageResult = ladder(2, 500.0);

  std::vector<std::string> opened;
  int closeCalls = 0;
  std::vector<int> classified;  // scanFilter calls
  std::vector<int> peakCalls;
  std::vector<int> rtCalls;
  std::vector<AverageCall> averages;

  int openFile(const std::string& path) override {
    opened.push_back(path);
    current_ = nullptr;
    if (onOpen) onOpen(path);
    auto found = files.find(path);
    if (found == files.end())
      throw ReaderError(ReaderError::OpenFailed, path + ": No such file or directory");
    current_ = &found->second;
    path_ = path;
    return 0;
  }
  void selectStream(int, int) override {
    if (path_ == failStreamFile) throw ReaderError(ReaderError::BadData, path_ + ": no mass spectrometer stream");
  }
  int scanCount() override { return static_cast<int>(scans().size()); }
  double creationDate() override { return 40036.5; }  // 11 August 2009
  double upperMassLimit() override { return 2000.0; }
  double retentionTime(int scan) override {
    rtCalls.push_back(scan);
    if (onRetentionTime) onRetentionTime(path_, scan);
    if (path_ == failFile && scan == failScan) {
      throw ReaderError(ReaderError::BadData,
                        path_ + ": scan " + std::to_string(scan) + ": truncated spectrum");
    }
    return at(scan).rt;
  }
  std::string scanFilter(int scan) override {
    classified.push_back(scan);
    if (onScanFilter) onScanFilter(path_, scan);
    return at(scan).filter;
  }
  double trailerValue(int scan, std::string_view label) override {
    const auto& trailer = at(scan).trailer;
    auto found = trailer.find(label);
    return found == trailer.end() ? 0.0 : found->second;
  }
  ScanHeader scanHeader(int scan) override { return at(scan).header; }
  std::size_t declaredPeaks(int scan) override { return at(scan).peaks.size(); }
  void peakList(int scan, PeakArray& out) override {
    peakCalls.push_back(scan);
    if (onPeakList) onPeakList(path_, scan);
    out = at(scan).peaks;
  }
  void averagedPeakList(int first, int last, std::string_view filter, double cutoff,
                        PeakArray& out) override {
    averages.push_back({first, last, std::string(filter), cutoff});
    out = averageResult;
  }
  void closeFile() override {
    ++closeCalls;
    current_ = nullptr;
  }

 private:
  const std::vector<Scan>& scans() {
    if (current_ == nullptr) throw ReaderError(ReaderError::NotOpen, "no file open");
    return *current_;
  }
  // Scan numbers start at 1: with five scans, 1 to 5 are served, while 0 and 6 throw BadScan.
  const Scan& at(int scan) {
    const auto& all = scans();
    if (scan < 1 || scan > static_cast<int>(all.size())) {
      throw ReaderError(ReaderError::BadScan, path_ + ": no scan " + std::to_string(scan));
    }
    return all[static_cast<std::size_t>(scan - 1)];
  }

  const std::vector<Scan>* current_ = nullptr;
  std::string path_;
};

// The stop flag of a recording status, set up before the status that reads it.
struct RecordedStopFlag {
  std::atomic<bool> stop{false};
};

// Every call as one line of text, in order; the host of a batch as well.
class RecordingStatus : private RecordedStopFlag, public RunStatus, public BatchHost {
 public:
  RecordingStatus() : RunStatus(RecordedStopFlag::stop) {}

  std::vector<std::string> events;
  int fileCount = 0;
  std::function<void(int)> onFileProgress;  // position
  // Off by default to keep progress lines out of the event list; onFileProgress is called either
  // way.
  bool recordProgress = false;
  MessageLog said;  // what the writer and the matrix classes printed

  // What Cancel does: the run sees it at its next check.
  void requestStop() { stop.store(true); }
  // The flag itself, as a signal handler or another thread sets it.
  std::atomic<bool>& flag() { return stop; }

  RunStatus& fileStarted(int, int index) override {
    record("batch " + std::to_string(index) + "/" + std::to_string(fileCount));
    return *this;
  }
  void fileEnded(int, int index, const FileOutcome& outcome) override {
    record("ended " + std::to_string(index) + " " + endName(outcome.end));
  }
  void batchNotice(const std::string& text) override { record("batch notice " + text); }
  void setFileProgress(int position, int total, const std::string& label, const KeptCounts&) override {
    if (recordProgress) record("progress " + std::to_string(position) + "/" + std::to_string(total) + " " + label);
    if (onFileProgress) onFileProgress(position);
  }
  void showMessage(const std::string& text) override { record("message " + text); }
  void showAlert(const std::string& text) override { record("alert " + text); }
  void showBinSize(const std::string& text) override { record("binSize " + text); }
  MessageSink& messages() override { return lockedSaid_; }

  // Several workers may report at once.
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events.push_back(std::move(event));
  }

  static const char* endName(FileEnd end) {
    switch (end) {
      case FileEnd::Converted:
        return "converted";
      case FileEnd::Failed:
        return "failed";
      case FileEnd::Stopped:
        return "stopped";
      case FileEnd::EndsBatch:
        return "ends the batch";
    }
    return "?";
  }

  // Compares the whole text: "batch 1/2" is counted, "batch" alone matches nothing here.
  int count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e == event ? 1 : 0;
    return n;
  }
  std::vector<std::string> alerts() const {
    std::vector<std::string> out;
    for (const std::string& e : events) {
      // The six characters cut off are the prefix that showAlert adds: "alert disk full" gives
      // "disk full".
      if (e.starts_with("alert ")) out.push_back(e.substr(6));
    }
    return out;
  }

 private:
  struct LockedLog final : MessageSink {
    explicit LockedLog(RecordingStatus& status) : status_(status) {}
    void message(std::string_view text) override {
      std::lock_guard lock(status_.mutex_);
      status_.said.message(text);
    }
    RecordingStatus& status_;
  };

  std::mutex mutex_;
  LockedLog lockedSaid_{*this};
};

// A folder made for one test and removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-engine-XXXXXX").string();
    // mkdtemp replaces the six X's inside the buffer it is given, so pattern has to be a writable
    // string; path_ then copies the result.
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Owner rights come back first, since entries cannot be removed from a folder left read-only.
    // The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      out.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order; sorting lets tests compare against a literal
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

// Binary mode keeps line ends as written. A missing file reads as an empty string, just like an
// empty one.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The scan numbers of the S lines of a text spectrum file, in order.
inline std::vector<int> textScans(const std::string& path) {
  std::istringstream in(readFile(path));
  std::vector<int> scans;
  for (std::string line; std::getline(in, line);) {
    // stoi stops at the next tab, so "S\t3\t3\t500.00" gives 3; it throws if no number follows the
    // S.
    if (line.starts_with("S\t")) scans.push_back(std::stoi(line.substr(2)));
  }
  return scans;
}

// Hands the run a reader the test keeps, so that it can look at it afterwards.
class BorrowedReader final : public RawFileReader {
 public:
  explicit BorrowedReader(RawFileReader& reader) : r_(reader) {}
  int openFile(const std::string& path) override { return r_.openFile(path); }
  void selectStream(int kind, int number) override { r_.selectStream(kind, number); }
  int scanCount() override { return r_.scanCount(); }
  double creationDate() override { return r_.creationDate(); }
  double upperMassLimit() override { return r_.upperMassLimit(); }
  double retentionTime(int scan) override { return r_.retentionTime(scan); }
  std::string scanFilter(int scan) override { return r_.scanFilter(scan); }
  double trailerValue(int scan, std::string_view label) override { return r_.trailerValue(scan, label); }
  ScanHeader scanHeader(int scan) override { return r_.scanHeader(scan); }
  void peakList(int scan, PeakArray& out) override { r_.peakList(scan, out); }
  std::size_t declaredPeaks(int scan) override { return r_.declaredPeaks(scan); }
  void averagedPeakList(int first, int last, std::string_view filter, double cutoff, PeakArray& out) override {
    r_.averagedPeakList(first, last, filter, cutoff, out);
  }
  void closeFile() override { r_.closeFile(); }
  std::vector<std::string> takeNotices() override { return r_.takeNotices(); }

 private:
  RawFileReader& r_;
};

// Each call makes a new wrapper around the same reader, which must outlive the factory and all
// wrappers made from it.
inline ReaderFactory borrowing(RawFileReader& reader) {
  return [&reader] { return std::make_unique<BorrowedReader>(reader); };
}

// A reader of its own for every file, each a copy of `script` (its files and
// hooks), kept in `made` after the run for the test to look at: the factory of
// a batch whose workers convert files at once.
struct ScriptedCopies {
  const ScriptedReader& script;
  std::vector<std::unique_ptr<ScriptedReader>> made;
  std::mutex mutex;

  ReaderFactory factory() {
    return [this] {
      std::lock_guard lock(mutex);
      made.push_back(std::make_unique<ScriptedReader>(script));
      return std::make_unique<BorrowedReader>(*made.back());
    };
  }
  // The copy that opened `file`.
  const ScriptedReader& of(const std::string& file) const {
    for (const auto& reader : made) {
      if (!reader->opened.empty() && reader->opened.front() == file) return *reader;
    }
    throw std::runtime_error(file + " was not opened");
  }
};

// settings.rawFiles one at a time with the real readers (or those `makeReader` makes).
inline RunOutcome runOneAtATime(const ConversionSettings& settings, RecordingStatus& status,
                                const ReaderFactory& makeReader = makeRawFileReader) {
  status.fileCount = static_cast<int>(settings.rawFiles.size());
  return runBatch(settings, 1, status.flag(), status, makeReader);
}

// One batch over settings.rawFiles into `folder`, one file at a time.
struct RunFixture {
  ConversionSettings settings;
  ScriptedReader reader;
  RecordingStatus status;

  explicit RunFixture(const std::string& folder) { settings.outputDirectory = folder; }
  RunOutcome run() { return runOneAtATime(settings, status, borrowing(reader)); }
};

}  // namespace quillon::engine_test
