// The record path with the decoding on other threads, as the conversion reads
// an mzML or mzXML file: the reading thread reads each scan's values, takes its
// peaks undecoded and goes on to later scans while two threads decode them.
// Each decoding must give what peakList gives for its scan (read meanwhile on
// the reading thread), its peaks or its error.
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "raw/raw_file_reader.h"

namespace {

using quillon::EncodedPeaks;
using quillon::PeakArray;
using quillon::ReaderError;

constexpr int MostScans = 512;
constexpr std::size_t Slots = 8;  // peaks held undecoded at once
constexpr int Decoders = 2;

// What reading a scan's peaks gave, in brief: peaks can be large.
struct Outcome {
  bool failed = false;
  std::string error;
  std::size_t peaks = 0;
  std::uint64_t hash = 0;  // FNV-1a of the peaks' bytes
  bool operator==(const Outcome&) const = default;
};

template <typename Attempt>
Outcome outcomeOf(Attempt&& attempt) {
  Outcome out;
  PeakArray peaks;
  try {
    attempt(peaks);
  } catch (const ReaderError& e) {
    out.failed = true;
    out.error = e.what();
    return out;
  }
  out.peaks = peaks.size();
  out.hash = 14695981039346656037ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(peaks.data());
  for (std::size_t i = 0; i < peaks.size() * sizeof(peaks[0]); ++i) out.hash = (out.hash ^ bytes[i]) * 1099511628211ull;
  return out;
}

struct Slot {
  int step = 0;                         // of the walk
  std::unique_ptr<EncodedPeaks> held;  // kept from scan to scan for its storage, as the feed does
};

class Walk {
 public:
  explicit Walk(quillon::RawFileReader& reader) : reader_(reader), slots_(Slots) {
    for (std::size_t i = 0; i < Slots; ++i) free_.push_back(&slots_[i]);
  }

  void run() {
    std::vector<std::thread> decoders;
    for (int i = 0; i < Decoders; ++i) decoders.emplace_back([this] { decode(); });
    try {
      read();
    } catch (const ReaderError&) {  // moving on failed: the walk ends there
    }
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : decoders) thread.join();
    for (std::size_t step = 0; step < listed_.size(); ++step) {
      if (deferred_[step] && !(decoded_[step] == listed_[step])) __builtin_trap();
    }
  }

 private:
  void read() {
    for (int scan = reader_.nextScan(0); scan <= reader_.scanCount() && scan > 0 && listed_.size() < MostScans;
         scan = reader_.nextScan(scan)) {
      const int step = static_cast<int>(listed_.size());
      {
        const std::lock_guard lock(mutex_);
        listed_.emplace_back();
        decoded_.emplace_back();
        deferred_.push_back(false);
      }
      try {  // what the conversion reads of a scan before its peaks
        reader_.retentionTime(scan);
        reader_.scanFilter(scan);
        reader_.isolationMz(scan);
        reader_.nativeId(scan);
        reader_.trailerValue(scan, "Ion Injection Time (ms):");
        reader_.scanHeader(scan);
      } catch (const ReaderError&) {
      }
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !free_.empty(); });
        slot = free_.front();
        free_.pop_front();
      }
      slot->step = step;
      bool taken = false;
      const Outcome failedTaking = outcomeOf([&](PeakArray&) {
        taken = reader_.takePeaks(scan, slot->held);
        if (taken) slot->held->peaks();  // the read-ahead's weight
      });
      {
        const std::lock_guard lock(mutex_);
        if (taken) {
          deferred_[static_cast<std::size_t>(step)] = true;
          waiting_.push_back(slot);
        } else {
          // Refused (decoded as read instead), or failed as peakList must.
          deferred_[static_cast<std::size_t>(step)] = failedTaking.failed;
          decoded_[static_cast<std::size_t>(step)] = failedTaking;
          free_.push_back(slot);
        }
      }
      changed_.notify_all();
      // The reading thread reads on while the decoders work.
      const Outcome listed = outcomeOf([&](PeakArray& out) { reader_.peakList(scan, out); });
      const std::lock_guard lock(mutex_);
      listed_[static_cast<std::size_t>(step)] = listed;
    }
  }

  void decode() {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        slot = waiting_.front();
        waiting_.pop_front();
      }
      const Outcome decoded = outcomeOf([&](PeakArray& out) { slot->held->decode(out); });
      slot->held->release();
      {
        const std::lock_guard lock(mutex_);
        decoded_[static_cast<std::size_t>(slot->step)] = decoded;
        free_.push_back(slot);
      }
      changed_.notify_all();
    }
  }

  quillon::RawFileReader& reader_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot*> free_, waiting_;
  bool done_ = false;
  // By step of the walk.
  std::deque<Outcome> listed_, decoded_;
  std::deque<bool> deferred_;  // decoded_ holds what taking or decoding gave
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto reader = quillon::openRawBytes("fuzz.mzML", std::string(reinterpret_cast<const char*>(data), size));
    Walk(*reader).run();
  } catch (const ReaderError&) {
  }
  return 0;
}
