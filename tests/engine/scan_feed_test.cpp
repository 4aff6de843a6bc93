// The reading stage: the steps handed over, errors included, are the same with
// the reading on its own thread as on the converting one.
#include "engine/scan_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/usable_cores.h"
#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

using namespace std::chrono_literals;

// The reading thread's progress, each event with the phase of the test it
// came in: the test moves to the next phase before it gives room back, so a
// reading that goes further ahead than it may shows as an event a phase
// early, and one that stops short as a count never reached.
class ReadLog {
 public:
  // A scan's peaks were read.
  void read() {
    {
      const std::lock_guard lock(mutex_);
      reads_.push_back(phase_);
    }
    changed_.notify_all();
  }
  // The reading moves on past `scan`: it found room for the next one. The
  // phase is taken before the lock, which the waiting test may hold.
  void movesPast(int scan) {
    const int phase = phase_.load();
    const std::lock_guard lock(mutex_);
    moves_.emplace_back(scan, phase);
  }
  // Peaks handed over undecoded were decoded.
  void decoded() {
    {
      const std::lock_guard lock(mutex_);
      ++decoded_;
    }
    changed_.notify_all();
  }
  // Waits until `count` scans were read and `decodedCount` decoded. The bound
  // only turns a reading that stops short into a failure instead of a hang: it
  // is no measure of speed.
  bool waitFor(std::size_t count, int decodedCount = 0) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 120s, [&] { return reads_.size() >= count && decoded_ >= decodedCount; });
  }
  void nextPhase() { ++phase_; }
  std::vector<int> reads() {
    const std::lock_guard lock(mutex_);
    return reads_;
  }
  // The scans past which the reading moved before phase `phase`.
  std::vector<int> movedPastBefore(int phase) {
    const std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const auto& [scan, at] : moves_) {
      if (at < phase) out.push_back(scan);
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> phase_{0};
  std::vector<int> reads_;                  // the phase of each, in scan order
  std::vector<std::pair<int, int>> moves_;  // (scan, phase)
  int decoded_ = 0;
};

// A scripted reader that can also fail while moving on or decoding peaks, and
// can hand its peaks over undecoded, as the mzML reader does.
class FailingReader : public ScriptedReader {
 public:
  int failNextAfter = 0;  // nextScan(failNextAfter) throws
  int failPeaksAt = 0;    // peakList of this scan throws, or the decoding of its peaks
  bool undecoded = false;                // takePeaks hands the peaks over
  std::atomic<int> decodedElsewhere{0};  // peaks decoded off the reading thread
  ReadLog* log = nullptr;                // told of each decoding
  std::atomic<std::thread::id> readingThread;

  int nextScan(int scan) override {
    if (scan > 0 && scan == failNextAfter) throw ReaderError(ReaderError::BadData, "run.mzML: index broken");
    return scan + 1;
  }
  void peakList(int scan, PeakArray& out) override {
    if (scan == failPeaksAt) throw ReaderError(ReaderError::BadData, "run.mzML: scan 7: bad base64");
    ScriptedReader::peakList(scan, out);
  }
  bool takePeaks(int scan, std::unique_ptr<EncodedPeaks>& out) override {
    if (!undecoded) return false;
    readingThread = std::this_thread::get_id();
    auto peaks = std::make_unique<Held>(*this);
    ScriptedReader::peakList(scan, peaks->held);
    peaks->fails = scan == failPeaksAt;
    out = std::move(peaks);
    return true;
  }

 private:
  struct Held final : EncodedPeaks {
    explicit Held(FailingReader& reader) : reader(reader) {}
    void decode(PeakArray& out) override {
      if (std::this_thread::get_id() != reader.readingThread.load()) ++reader.decodedElsewhere;
      if (fails) throw ReaderError(ReaderError::BadData, "run.mzML: scan 7: bad base64");
      out = held;
      if (reader.log != nullptr) reader.log->decoded();
    }
    std::size_t peaks() const override { return held.size(); }
    void release() override {}
    FailingReader& reader;
    PeakArray held;
    bool fails = false;
  };
};

struct FeedCase {
  const char* name;
  double rtMin;
  double rtMax;
  int failRtAt;
  int failNextAfter;
  int failPeaksAt;
  const char* last;  // the transcript's last step
  int spikeAt = 0;   // this scan's retention time is 1e9 minutes
  int inside = -1;   // steps inside the window, when checked
};

// Every step as one line, up to the one that ends the walk.
std::vector<std::string> walk(const FeedCase& c, bool ownThread, bool undecoded = false) {
  FailingReader reader;
  reader.undecoded = undecoded;
  for (int i = 1; i <= 40; ++i)
    reader.files["run.mzML"].push_back(i % 4 == 1 ? ms1Scan(i == c.spikeAt ? 1e9 : i) : ms2Scan(i == c.spikeAt ? 1e9 : i, 500.0, i));
  reader.failFile = "run.mzML";
  reader.failScan = c.failRtAt;
  reader.failNextAfter = c.failNextAfter;
  reader.failPeaksAt = c.failPeaksAt;
  reader.openFile("run.mzML");
  ConversionSettings s;
  s.outputMs2 = 1;
  ScanFeed feed(reader, {s, s.scanFilters(), false}, c.rtMin, c.rtMax, reader.scanCount(), ownThread);
  std::vector<std::string> steps;
  for (;;) {
    const FedScan& step = feed.next();
    std::string line = std::to_string(static_cast<int>(step.place)) + " scan " + std::to_string(step.read.scan);
    if (step.place == FedScan::Place::Inside && !step.error) line += " peaks " + std::to_string(step.read.hasPeaks ? step.read.peaks.size() : 0);
    if (step.error) {
      try {
        std::rethrow_exception(step.error);
      } catch (const std::exception& e) {
        line += std::string(" error ") + e.what();
      }
    }
    steps.push_back(line);
    if (step.error || step.place == FedScan::Place::End) break;
  }
  // Peaks handed over undecoded are decoded beside the reading (where there is
  // a core to spare), and never handed out undecoded.
  if (undecoded && ownThread && usableCores() > 1 && c.failRtAt == 0 && c.failPeaksAt == 0) {
    EXPECT_GT(reader.decodedElsewhere.load(), 0);
  }
  return steps;
}

TEST(ScanFeed, StepsAndErrorsAreTheSameOnEitherThread) {
  const FeedCase cases[] = {
      {"whole file", 0, 1000, 0, 0, 0, "2 scan 0"},
      {"window cuts both ends", 5, 30, 0, 0, 0, "2 scan 0", 0, 25},
      {"retention time fails", 0, 1000, 17, 0, 0, "0 scan 17 error run.mzML: scan 17: truncated spectrum"},
      {"peaks fail", 0, 1000, 0, 0, 7, "0 scan 7 error run.mzML: scan 7: bad base64"},
      {"moving on fails after a converted scan", 0, 1000, 0, 12, 0, "2 scan 0 error run.mzML: index broken"},
      {"moving on after the window fails", 0, 20, 0, 25, 0, "2 scan 0 error run.mzML: index broken"},
      // Scans after one far out of order are read and placed by their own times.
      {"one retention-time spike", 0, 1000, 0, 0, 0, "2 scan 0", 10, 39},
      {"a spike inside a window", 5, 30, 0, 0, 0, "2 scan 0", 10, 24},
  };
  for (const FeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> alone = walk(c, false);
    EXPECT_EQ(walk(c, true), alone);
    EXPECT_EQ(walk(c, true, true), alone) << "peaks decoded off the reading thread";
    EXPECT_EQ(alone.back(), c.last);
    if (c.inside >= 0) {
      EXPECT_EQ(std::count_if(alone.begin(), alone.end(), [](const std::string& line) { return line.starts_with("0 "); }),
                c.inside);
    }
  }
}

TEST(ScanFeed, AbandonedWalkStopsItsThread) {
  FailingReader reader;
  for (int i = 1; i <= 1000; ++i) reader.files["run.mzML"].push_back(ms2Scan(i));
  reader.openFile("run.mzML");
  ConversionSettings s;
  s.outputMs2 = 1;
  {
    ScanFeed feed(reader, {s, s.scanFilters(), false}, 0, 1000, 1000, true);
    EXPECT_EQ(feed.next().read.scan, 1);
    EXPECT_EQ(feed.next().read.scan, 2);
  }  // a stop: the feed is dropped with most of the file unread
  // A queue of scans at most, not the file (a generic reader's record of a
  // scan reads its time again: the scans are counted, not the calls).
  ASSERT_FALSE(reader.rtCalls.empty());
  EXPECT_LT(static_cast<std::size_t>(*std::max_element(reader.rtCalls.begin(), reader.rtCalls.end())),
            ScanFeed::Depth + 8);
}

// A file of MS1 scans of `peaks` peaks each, scan `large` (if any) of `largePeaks`.
ScriptedReader& peakFile(ScriptedReader& reader, int scans, int peaks, int large = 0, int largePeaks = 0) {
  for (int i = 1; i <= scans; ++i) {
    Scan scan = ms1Scan(i);
    scan.peaks = ladder(i == large ? largePeaks : peaks);
    reader.files["run.mzML"].push_back(std::move(scan));
  }
  reader.openFile("run.mzML");
  return reader;
}

// The next step that is not a Drain (which a walk without buffers just releases).
FedScan& nextRead(ScanFeed& feed) {
  for (;;) {
    FedScan& step = feed.next();
    if (step.place != FedScan::Place::Drain) return step;
  }
}

// A reader whose reading is logged: a scan is read once its peaks are (taken
// or decoded), and the walk moves past it at the nextScan that follows, which
// the feed calls only once it has room for another scan.
template <typename Base>
class Logged final : public Base {
 public:
  explicit Logged(ReadLog& log) : log_(log) {}
  int nextScan(int scan) override {
    log_.movesPast(scan);
    return Base::nextScan(scan);
  }
  void peakList(int scan, PeakArray& out) override {
    Base::peakList(scan, out);
    log_.read();
  }
  bool takePeaks(int scan, std::unique_ptr<EncodedPeaks>& out) override {
    const bool taken = Base::takePeaks(scan, out);
    if (taken) log_.read();
    return taken;
  }

 private:
  ReadLog& log_;
};

// Holds the first step until the reading has gone `whileHeld` scans ahead (and
// `decodedWhileHeld` were decoded), releases it and waits for `onceReleased`,
// then walks the rest, each scan of `peaks` peaks. The feed must read no scan
// past `whileHeld` while the first is held (it must not even move past the
// last it read), and none past `onceReleased` before the second step is done with.
void walkHoldingTheFirst(ScanFeed& feed, ReadLog& log, int scans, int peaks, int whileHeld, int onceReleased,
                         int decodedWhileHeld = 0) {
  const auto step = [&](int scan) {
    const FedScan& read = nextRead(feed);
    EXPECT_EQ(read.read.scan, scan);
    EXPECT_EQ(read.read.peaks.size(), static_cast<std::size_t>(peaks)) << "scan " << scan;
  };
  step(1);
  EXPECT_TRUE(log.waitFor(static_cast<std::size_t>(whileHeld), decodedWhileHeld)) << "read " << log.reads().size();
  log.nextPhase();
  feed.release();
  EXPECT_TRUE(log.waitFor(static_cast<std::size_t>(onceReleased))) << "read " << log.reads().size();
  log.nextPhase();
  for (int scan = 2; scan <= scans; ++scan) step(scan);
  EXPECT_EQ(nextRead(feed).place, FedScan::Place::End);

  std::vector<int> phases(static_cast<std::size_t>(scans), 2);  // of each scan's reading
  std::fill_n(phases.begin(), onceReleased, 1);
  std::fill_n(phases.begin(), whileHeld, 0);
  EXPECT_EQ(log.reads(), phases);
  std::vector<int> movedWhileHeld(static_cast<std::size_t>(whileHeld));
  std::iota(movedWhileHeld.begin(), movedWhileHeld.end(), 0);
  EXPECT_EQ(log.movedPastBefore(1), movedWhileHeld);
}

// What is read ahead is bounded in peaks, the step held included: many small
// scans fill the slots, large ones fewer, and one larger than the bound is read
// only once the converting side holds none; one above AlonePeaks, only once
// the converting side took the Drain step before it.
TEST(ScanFeed, ReadingAheadIsBoundedInPeaks) {
  constexpr int Bound = static_cast<int>(ScanFeed::ReadAheadPeaks);
  struct Case {
    int scans;
    int peaks;
    int readWhileHeld;      // scans read while the first is held
    int readOnceReleased;  // ... and once it is released
  };
  const Case cases[] = {
      {static_cast<int>(ScanFeed::Depth) + 4, 1000, static_cast<int>(ScanFeed::Depth),
       static_cast<int>(ScanFeed::Depth) + 1},
      {8, Bound / 6, 6, 7},
      {3, Bound + 1, 1, 1},
      // two would fit the bound, but one above AlonePeaks is read alone
      {3, static_cast<int>(ScanFeed::AlonePeaks) + 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.peaks) + " peaks a scan");
    ReadLog log;
    Logged<ScriptedReader> reader(log);
    peakFile(reader, c.scans, c.peaks);
    ConversionSettings s;
    s.outputMs1 = 1;
    ScanFeed feed(reader, {s, s.scanFilters(), false}, 0, 1e9, reader.scanCount(), true);
    walkHoldingTheFirst(feed, log, c.scans, c.peaks, c.readWhileHeld, c.readOnceReleased);
  }
}

// Peaks handed over undecoded weigh twice as much (their text beside them) only
// until a decoder has decoded them: then as their peaks, so the reading goes on
// as far ahead as with peaks decoded as read.
TEST(ScanFeed, UndecodedScansWeighTwiceOnlyUntilDecoded) {
  constexpr int Bound = static_cast<int>(ScanFeed::ReadAheadPeaks);
  ReadLog log;
  Logged<FailingReader> reader(log);
  reader.undecoded = true;
  reader.log = &log;
  peakFile(reader, 8, Bound / 6);
  ConversionSettings s;
  s.outputMs1 = 1;
  ScanFeed feed(reader, {s, s.scanFilters(), false}, 0, 1e9, reader.scanCount(), true);
  // Four decoded and the fifth undecoded fill the bound; counted twice
  // throughout, three would. Once the fifth is decoded too, the reading has
  // had its chance to go on, and must not have.
  walkHoldingTheFirst(feed, log, 8, Bound / 6, 5, 6, 5);
  EXPECT_GT(reader.decodedElsewhere.load(), 0);
}

// A slot that held a large scan gives its room back: otherwise every slot of the
// ring would in time keep the largest scan's room, on either thread.
TEST(ScanFeed, ASlotGivesBackTheRoomOfALargeScan) {
  for (const bool ownThread : {false, true}) {
    ScriptedReader reader;
    peakFile(reader, 40, 10, 1, static_cast<int>(ScanFeed::SlotPeaks) * 4);
    ConversionSettings s;
    s.outputMs1 = 1;
    ScanFeed feed(reader, {s, s.scanFilters(), false}, 0, 1e9, reader.scanCount(), ownThread);
    EXPECT_EQ(nextRead(feed).read.peaks.size(), ScanFeed::SlotPeaks * 4);
    std::size_t largest = 0;
    for (int scan = 2; scan <= 40; ++scan) {
      const FedScan& step = nextRead(feed);
      ASSERT_EQ(step.read.scan, scan);
      largest = std::max(largest, step.read.peaks.capacity());
    }
    EXPECT_LE(largest, ScanFeed::SlotPeaks) << (ownThread ? "own thread" : "one thread");
  }
}

}  // namespace
}  // namespace quillon::engine_test
