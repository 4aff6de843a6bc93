#pragma once
// The reading half of a file's scan walk: retention times, classification,
// scan values and peak decoding, on a thread of its own when the walk is long
// enough to gain from it, handed over in scan order through a queue of a few
// scans, bounded in their peaks.
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "engine/bounds.h"
#include "engine/convert_scan.h"
#include "engine/ordered_pool.h"

namespace quillon {

// One step of the walk. Errors travel with the step at which the walk met them,
// so the converting side raises each where converting on one thread would have.
struct FedScan {
  // Every scan's own retention time decides its place: nothing is assumed of
  // scans not read yet (one scan far out of order must not cost the rest).
  enum class Place {
    Inside,   // in the retention-time window: `read` holds the scan
    Outside,  // before or after the window: counted, read further only for the mzML file
    End,      // no scan left (or `error`, met before any scan of this step)
    Drain,    // the next scan is read alone: write everything held, then release this
  };
  Place place = Place::End;
  ScanRead read;             // scan and rt always; the rest for Inside
  std::exception_ptr error;  // Inside, Outside, End
  // `read.encoded` holds this step's peaks as the file gave them, decoded and
  // kept for the mzML file, which copies arrays already in the form it writes.
  // (Peaks the reading thread took undecoded are decoded into read.peaks
  // before the step is handed out.)
  bool asRead = false;
  // Its weight in the read-ahead: counted twice while undecoded, its text
  // beside the peaks, and given back down to its peaks once decoded.
  std::size_t weight = 0;
};

class ScanFeed {
 public:
  // The read-ahead's bounds (engine/bounds.h), as the walk and its tests name them.
  static constexpr std::size_t ReadAheadPeaks = bounds::ReadAheadPeaks;
  static constexpr std::size_t Depth = bounds::ReadAheadDepth;
  static constexpr std::size_t SlotPeaks = bounds::SlotPeaks;
  static constexpr std::size_t AlonePeaks = bounds::AlonePeaks;

  // Walks scans nextScan(0)..lastScan of the open file. With `ownThread` the
  // reader belongs to the feed's thread until the feed is destroyed (when no
  // thread can be started, the walk reads on the caller's), and the peaks it
  // takes undecoded are decoded by `workers` (none: workers of its own, one a
  // usable core, started once a scan is taken undecoded).
  // Once `stop` is set the reading ends at its next scan: what was read comes, then End.
  ScanFeed(RawFileReader& reader, const ScanReading& how, double rtMin, double rtMax, int lastScan,
           bool ownThread, const std::atomic<bool>* stop = nullptr, WorkerPool* workers = nullptr);
  ~ScanFeed();  // stops the reading thread and waits for it
  ScanFeed(const ScanFeed&) = delete;
  ScanFeed& operator=(const ScanFeed&) = delete;

  // The next step, valid until the following call or release(). After End or
  // an error, nothing follows.
  FedScan& next();
  // Done with the step next() gave: its peaks no longer count against the read-ahead.
  void release();
  // The one thread that calls the reader during the walk: the feed's own, or
  // the one that made the feed. The converting side reads the file itself only there.
  std::thread::id readerThread() const { return readerThread_; }

 private:
  // Fills `slot` with the walk's next step; false when the walk is over after it.
  // `ahead`: on the feed's thread, where a scan declared above AlonePeaks is
  // preceded by a Drain step, and `slot` moves on to the slot after it (nullptr
  // when the walk was abandoned meanwhile).
  bool produce(FedScan*& slot, bool ahead);
  // Hands the walk a Drain step in `step`'s slot and waits until it is
  // released; `step` is then the next free slot. False when the walk was abandoned.
  bool drainBefore(FedScan*& step);
  void readAhead();
  // On a worker, or the converting side: the step's peaks, and its text's weight back.
  void decode(FedScan& step);
  WorkerPool* decoders(bool ownThread, WorkerPool* workers);

  RawFileReader& reader_;
  ScanReading how_;
  double rtMin_;
  double rtMax_;
  int lastScan_;
  const std::atomic<bool>* stop_;
  std::optional<WorkerPool> ownWorkers_;  // when the feed was given none
  int scan_ = -1;  // the scan read last; -1 before the first
  FedScan alone_;  // the step of a walk on one thread
  OrderedPool<FedScan> steps_;  // read ahead, the one handed out included
  bool holding_ = false;  // the consumer holds the front step
  std::size_t lastPeaks_ = 0;  // of the scan read last (the reading thread's)
  std::size_t lastWeight_ = 0;          // its weight in the queue: more while undecoded
  bool undecoded_ = false;              // the step produce filled last holds undecoded peaks
  std::thread thread_;
  std::thread::id readerThread_;
};

}  // namespace quillon
