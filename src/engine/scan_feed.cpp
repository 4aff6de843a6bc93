/*
 * Walks a file's scans in order and hands them out one step at a time, either read on demand in
 * next() or read ahead by a thread. With the thread, slots_ is a ring: readAhead fills at its
 * tail, next() takes from head_, and queued_, guarded by mutex_, says how many slots are in use.
 * Both ways go through produce, which stores an exception in the step instead of letting it
 * escape.
 */
#include "engine/scan_feed.h"

namespace quillon {

ScanFeed::ScanFeed(RawFileReader& reader, const ScanReading& how, double rtMin, double rtMax, int lastScan,
                   bool ownThread)
    : reader_(reader), how_(how), rtMin_(rtMin), rtMax_(rtMax), lastScan_(lastScan),
      slots_(ownThread ? Depth : 1) {
  // Started in the constructor's body, when the mutex, the conditions and the slots it uses
  // already exist.
  if (ownThread) thread_ = std::thread([this] { readAhead(); });
}

ScanFeed::~ScanFeed() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the change cannot fall between readAhead's test and its wait, where
    // the wake-up would be lost and join would hang.
    cancelled_ = true;
  }
  freed_.notify_one();
  thread_.join();
}

bool ScanFeed::produce(FedScan& step) {
  step.error = nullptr;
  step.place = FedScan::Place::End;
  step.read.scan = 0;
  try {
    // Moving on belongs to the step that needs the next scan, so an error here
    // comes after the earlier scan was converted, as on one thread.
    scan_ = reader_.nextScan(scan_ < 0 ? 0 : scan_);
  } catch (...) {
    step.error = std::current_exception();
    return false;
  }
  if (scan_ > lastScan_) return false;
  try {
    step.read.scan = scan_;
    step.place = FedScan::Place::Inside;
    const double rt = reader_.retentionTime(scan_);
    step.read.rt = rt;
    // The window is half open: a scan exactly at rtMin_ is inside, one exactly at rtMax_ is
    // outside.
    if (rt < rtMin_ || rt >= rtMax_) {
      step.place = FedScan::Place::Outside;
    } else {
      readScan(reader_, how_, scan_, rt, step.read);
    }
    return true;
  } catch (...) {
    step.error = std::current_exception();
    return false;
  }
}

void ScanFeed::readAhead() {
  std::size_t tail = 0;
  for (bool more = true; more;) {
    {
      std::unique_lock lock(mutex_);
      freed_.wait(lock, [this] { return cancelled_ || queued_ < slots_.size(); });
      if (cancelled_) return;
    }
    more = produce(slots_[tail]);  // the slot is ours: the consumer released it
    {
      std::lock_guard lock(mutex_);
      // Counted after produce has returned, so the consumer never sees a half-filled slot; the
      // closing End or error step is counted as well and so reaches it.
      ++queued_;
    }
    filled_.notify_one();
    tail = (tail + 1) % slots_.size();
  }
}

FedScan& ScanFeed::next() {
  if (!thread_.joinable()) {
    produce(slots_[0]);
    return slots_[0];
  }
  std::unique_lock lock(mutex_);
  // The step handed out before is released only now, since the caller may use it until this call.
  if (holding_) {
    holding_ = false;
    --queued_;
    head_ = (head_ + 1) % slots_.size();
    freed_.notify_one();
  }
  filled_.wait(lock, [this] { return queued_ > 0; });
  holding_ = true;
  return slots_[head_];
}

}  // namespace quillon
