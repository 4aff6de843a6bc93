// A stop is seen at the next check of every loop, also where no event is
// pumped (a signal sets the host's flag), no file is begun after it, and the
// part it keeps never replaces a complete earlier file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <new>
#include <thread>

#include <zlib.h>

#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

// Two files of five MS1 scans, the host's stop flag set as a signal sets it:
// no event is pumped anywhere.
struct StopRun : RunFixture {
  ScratchFolder out;
  std::atomic<bool>& signalled = status.flag();
  StopRun() : RunFixture("") {
    settings.outputDirectory = out.path();
    settings.outputMs1 = 1;
    settings.rawFiles = {"a.mzML", "b.mzML"};
    for (const char* name : {"a.mzML", "b.mzML"}) {
      for (int s = 1; s <= 5; ++s) reader.files[name].push_back(ms1Scan(s));
    }
  }
  // Sets the flag at scan 3 of a.mzML, through `hook`.
  std::function<void(const std::string&, int)> atThirdScan() {
    return [this](const std::string& file, int scan) {
      if (file == "a.mzML" && scan == 3) signalled = true;
    };
  }
};

// Calls for scans after `scan`, once a call for it came (-1: none came). A
// generic reader's record of a scan calls its operations again for that scan.
int callsAfter(const std::vector<int>& calls, int scan) {
  const auto at = std::find(calls.begin(), calls.end(), scan);
  return at == calls.end() ? -1 : static_cast<int>(std::count_if(at, calls.end(), [scan](int s) { return s > scan; }));
}

TEST(Stop, EveryLoopSeesTheHostsFlagWithinOneScanOrRow) {
  struct Case {
    const char* where;
    std::function<void(StopRun&)> arm;
    std::function<const std::vector<int>&(StopRun&)> calls;  // the loop's reader calls
  };
  const Case cases[] = {
      {"matrix survey",
       [](StopRun& f) {
         f.settings.outputMsmat = 1;
         f.reader.onRetentionTime = f.atThirdScan();
       },
       [](StopRun& f) -> const std::vector<int>& { return f.reader.rtCalls; }},
      {"matrix rows",
       [](StopRun& f) {
         f.settings.outputMsmat = 1;
         f.reader.onPeakList = f.atThirdScan();
       },
       [](StopRun& f) -> const std::vector<int>& { return f.reader.peakCalls; }},
      {"averaging collection",
       [](StopRun& f) {
         f.settings.averageScans = 1;
         f.reader.onScanFilter = f.atThirdScan();
       },
       [](StopRun& f) -> const std::vector<int>& { return f.reader.classified; }},
      {"scan loop",
       [](StopRun& f) { f.reader.onRetentionTime = f.atThirdScan(); },
       [](StopRun& f) -> const std::vector<int>& { return f.reader.rtCalls; }},
      {"scan loop reading ahead on a thread of its own",
       [](StopRun& f) {
         for (int s = 6; s <= 40; ++s) f.reader.files["a.mzML"].push_back(ms1Scan(s));
         f.reader.onRetentionTime = f.atThirdScan();
       },
       [](StopRun& f) -> const std::vector<int>& { return f.reader.rtCalls; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    StopRun f;
    c.arm(f);
    const RunOutcome outcome = f.run();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(f.reader.opened, std::vector<std::string>{"a.mzML"});
    EXPECT_EQ(callsAfter(c.calls(f), 3), 0) << "the loop went on after the stop";
    EXPECT_TRUE(f.reader.averages.empty());
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_TRUE(outcome.files[0].stopped);
    EXPECT_EQ(outcome.files[0].msmatRows, -1);  // an unfinished matrix is not kept
  }
}

// Two files converting at once, each holding at its third call of the loop
// until the other is there too; the second sets the flag. Neither calls the
// reader again in that loop, and neither goes on to another.
TEST(Stop, UnderTwoWorkersEveryLoopStopsWithinOneScanOrRow) {
  using Hook = std::function<void(const std::string&, int)> ScriptedReader::*;
  struct Case {
    const char* where;
    std::function<void(StopRun&)> arm;
    Hook hook;
    std::vector<int> ScriptedReader::*calls;
  };
  const Case cases[] = {
      {"matrix survey", [](StopRun& f) { f.settings.outputMsmat = 1; }, &ScriptedReader::onRetentionTime,
       &ScriptedReader::rtCalls},
      {"matrix rows", [](StopRun& f) { f.settings.outputMsmat = 1; }, &ScriptedReader::onPeakList,
       &ScriptedReader::peakCalls},
      {"averaging collection", [](StopRun& f) { f.settings.averageScans = 1; }, &ScriptedReader::onScanFilter,
       &ScriptedReader::classified},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    StopRun f;
    c.arm(f);
    std::atomic<int> atThird{0};
    f.reader.*c.hook = [&](const std::string&, int scan) {
      if (scan != 3) return;
      if (++atThird == 2) {
        f.signalled = true;
        return;
      }
      for (int waited = 0; !f.signalled && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ScriptedCopies readers{f.reader, {}, {}};
    const RunOutcome outcome = runBatch(f.settings, 2, f.signalled, f.status, readers.factory());
    ASSERT_TRUE(f.signalled) << "the files never met in the loop";
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.failed);
    ASSERT_EQ(outcome.files.size(), 2u);
    for (const FileOutcome& file : outcome.files) {
      SCOPED_TRACE(file.rawFile);
      EXPECT_EQ(callsAfter(readers.of(file.rawFile).*c.calls, 3), 0) << "the loop went on after the stop";
      EXPECT_TRUE(readers.of(file.rawFile).averages.empty());
      EXPECT_TRUE(file.stopped);
      EXPECT_EQ(file.msmatRows, -1);
    }
  }
}

// Nothing is begun after a stop that came while a file failed, or while it was
// being opened (a compressed input unpacking); a file stopped before any output
// counts as stopped, not failed.
TEST(Stop, NoFileIsBegunAfterAStopThatEndedAFile) {
  struct Case {
    const char* how;
    std::function<void(StopRun&)> arm;
    bool failed;
  };
  const Case cases[] = {
      {"not enough memory",
       [](StopRun& f) {
         f.reader.onPeakList = [&f](const std::string&, int scan) {
           if (scan != 2) return;
           f.signalled = true;
           throw std::bad_alloc();
         };
       },
       true},
      {"stopped while opening",
       [](StopRun& f) {
         f.reader.onOpen = [&f](const std::string&) {
           f.signalled = true;
           throw ReaderError(ReaderError::OpenFailed, "a.mzML: unpacking stopped");
         };
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    StopRun f;
    std::ofstream(f.out.file("b.ms1"), std::ios::binary) << "earlier b.ms1\n";
    c.arm(f);
    const RunOutcome outcome = f.run();
    EXPECT_EQ(f.reader.opened, std::vector<std::string>{"a.mzML"});
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.failed, c.failed);
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_EQ(outcome.files[0].stopped, !c.failed);
    EXPECT_EQ(f.status.alerts().size(), c.failed ? 1u : 0u);
    EXPECT_EQ(f.out.names(), std::vector<std::string>{"b.ms1"});
    EXPECT_EQ(readFile(f.out.file("b.ms1")), "earlier b.ms1\n");
  }
}

// The part a stop keeps goes under the final name only where no earlier file
// stands; beside an earlier file it is saved as <base>.partial<ext>.
TEST(Stop, ThePartKeptNeverReplacesAnEarlierFile) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier a.ms1" : "no earlier file");
    StopRun f;
    if (earlier) std::ofstream(f.out.file("a.ms1"), std::ios::binary) << "earlier a.ms1\n";
    f.reader.onRetentionTime = f.atThirdScan();
    const RunOutcome outcome = f.run();
    ASSERT_EQ(outcome.files.size(), 1u);
    const FileOutcome& file = outcome.files[0];
    const std::string part = f.out.file(earlier ? "a.partial.ms1" : "a.ms1");
    EXPECT_EQ(textScans(part), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(file.ledger.written[OutMs1], 3);
    if (earlier) {
      EXPECT_EQ(readFile(f.out.file("a.ms1")), "earlier a.ms1\n");
      EXPECT_EQ(file.partialFiles, std::vector<std::string>{part});
      EXPECT_EQ(f.out.names(), (std::vector<std::string>{"a.ms1", "a.partial.ms1"}));
    } else {
      EXPECT_TRUE(file.partialFiles.empty());
      EXPECT_EQ(f.out.names(), std::vector<std::string>{"a.ms1"});
    }
  }
}

// The real reader, with the stop flag set as the open of `stopAt` begins (a
// signal while a gzip input unpacks, or while an XML file is searched for its
// spectra).
class StopAtOpen final : public RawFileReader {
 public:
  StopAtOpen(std::atomic<bool>& flag, std::string stopAt) : flag_(flag), stopAt_(std::move(stopAt)) {}
  int openFile(const std::string& path) override {
    if (path == stopAt_) flag_ = true;
    return r_->openFile(path);
  }
  void setStopFlag(const std::atomic<bool>* stop) override { r_->setStopFlag(stop); }
  void selectStream(int kind, int number) override { r_->selectStream(kind, number); }
  int scanCount() override { return r_->scanCount(); }
  double creationDate() override { return r_->creationDate(); }
  double upperMassLimit() override { return r_->upperMassLimit(); }
  double retentionTime(int scan) override { return r_->retentionTime(scan); }
  std::string scanFilter(int scan) override { return r_->scanFilter(scan); }
  double trailerValue(int scan, std::string_view label) override { return r_->trailerValue(scan, label); }
  ScanHeader scanHeader(int scan) override { return r_->scanHeader(scan); }
  void peakList(int scan, PeakArray& out) override { r_->peakList(scan, out); }
  void averagedPeakList(int first, int last, std::string_view filter, double cutoff, PeakArray& out) override {
    r_->averagedPeakList(first, last, filter, cutoff, out);
  }
  void closeFile() override { r_->closeFile(); }

 private:
  std::atomic<bool>& flag_;
  std::string stopAt_;
  std::unique_ptr<RawFileReader> r_ = makeRawFileReader();
};

TEST(Stop, AStopWhileAnInputOpensEndsTheBatchAndKeepsTheNextFilesOutput) {
  const std::string content = readFile(std::string(QUILLON_TEST_DATA) + "/small.mzML");
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "unpacking" : "searching the XML");
    ScratchFolder in, out;
    const std::string first = in.file(packed ? "small.mzML.gz" : "small.mzML");
    if (packed) {
      gzFile file = gzopen(first.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(gzwrite(file, content.data(), static_cast<unsigned>(content.size())), static_cast<int>(content.size()));
      gzclose(file);
    } else {
      std::ofstream(first, std::ios::binary) << content;
    }
    std::ofstream(out.file("three_test_scans.ms2"), std::ios::binary) << "earlier\n";
    ConversionSettings settings;
    settings.outputDirectory = out.path();
    settings.outputMs2 = 1;
    settings.rawFiles = {first, std::string(QUILLON_TEST_DATA) + "/three_test_scans.mzML"};
    RecordingStatus status;
    std::atomic<bool>& signalled = status.flag();
    const RunOutcome outcome = runOneAtATime(
        settings, status, [&signalled, first] { return std::make_unique<StopAtOpen>(signalled, first); });
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.failed);
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_TRUE(outcome.files[0].stopped);
    EXPECT_TRUE(status.alerts().empty());
    EXPECT_EQ(out.names(), std::vector<std::string>{"three_test_scans.ms2"});
    EXPECT_EQ(readFile(out.file("three_test_scans.ms2")), "earlier\n");
  }
}

}  // namespace
}  // namespace quillon::engine_test
