#pragma once
// The reading half of a file's scan walk: retention times, classification,
// scan values and peak decoding, on a thread of its own when the walk is long
// enough to gain from it, handed over in scan order through a queue of a few scans.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/convert_scan.h"

namespace quillon {

// One step of the walk. Errors travel with the step at which the walk met them,
// so the converting side raises each where converting on one thread would have.
struct FedScan {
  // Every scan's own retention time decides its place: nothing is assumed of
  // scans not read yet (one scan far out of order must not cost the rest).
  enum class Place {
    Inside,   // in the retention-time window: `read` holds the scan
    Outside,  // before or after the window: counted, not read further
    End,      // no scan left (or `error`, met before any scan of this step)
  };
  Place place = Place::End;
  ScanRead read;             // scan and rt always; the rest for Inside
  std::exception_ptr error;  // Inside, Outside, End
};

class ScanFeed {
 public:
  // Walks scans nextScan(0)..lastScan of the open file. With `ownThread` the
  // reader belongs to the feed's thread until the feed is destroyed.
  ScanFeed(RawFileReader& reader, const ScanReading& how, double rtMin, double rtMax, int lastScan,
           bool ownThread);
  ~ScanFeed();  // stops the reading thread and waits for it
  ScanFeed(const ScanFeed&) = delete;
  ScanFeed& operator=(const ScanFeed&) = delete;

  // The next step, valid until the following call. After End or an error, nothing follows.
  FedScan& next();

 private:
  // Scans read ahead: enough to ride over the converting side's pauses while a
  // buffer is handed to the writer (4 cost MS1 text about 15% of its time).
  static constexpr std::size_t Depth = 16;

  // Fills `step` with the walk's next step; false when the walk is over after it.
  bool produce(FedScan& step);
  void readAhead();

  RawFileReader& reader_;
  ScanReading how_;
  double rtMin_;
  double rtMax_;
  int lastScan_;
  int scan_ = -1;  // the scan read last; -1 before the first
  std::vector<FedScan> slots_;
  std::size_t head_ = 0;   // the step handed out last, or to hand out next
  std::size_t queued_ = 0; // steps filled and not yet released, the one handed out included
  bool holding_ = false;   // the consumer holds slots_[head_]
  bool cancelled_ = false;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable freed_;
  std::thread thread_;
};

}  // namespace quillon
