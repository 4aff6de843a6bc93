#include "engine/scan_feed.h"

#include <system_error>

#include "base/usable_cores.h"

namespace quillon {
namespace {

using bounds::UndecodedWeight;

// The step's room back once it is over the slot's share.
void shrink(FedScan& step, std::size_t keepPeaks) {
  if (step.read.peaks.capacity() > keepPeaks) PeakArray().swap(step.read.peaks);
}

}  // namespace

void ScanFeed::decode(FedScan& step) {
  try {
    step.read.encoded->decode(step.read.peaks);
  } catch (...) {
    step.error = std::current_exception();  // raised where the step is converted
  }
  // Decoded, the text is not held beside the peaks until the step is done with:
  // only the few steps waiting for a decoder hold theirs, and those the mzML
  // file copies from. Its weight goes too: the reading may go on that much
  // further ahead.
  if (step.asRead) return;
  step.read.encoded->release();
  const std::size_t held = step.read.peaks.size();
  if (step.weight > held) steps_.giveBack(step, step.weight - held);
}

ScanFeed::ScanFeed(RawFileReader& reader, const ScanReading& how, double rtMin, double rtMax, int lastScan,
                   bool ownThread, const std::atomic<bool>* stop, WorkerPool* workers)
    : reader_(reader), how_(how), rtMin_(rtMin), rtMax_(rtMax), lastScan_(lastScan), stop_(stop),
      steps_(decoders(ownThread, workers), ownThread ? Depth : 1, ReadAheadPeaks, bounds::MostDecoders,
             [this](FedScan& step, unsigned) { decode(step); }),
      readerThread_(std::this_thread::get_id()) {
  if (!ownThread) return;
  try {
    thread_ = std::thread([this] { readAhead(); });
    readerThread_ = thread_.get_id();
  } catch (const std::system_error&) {  // no thread to be had: the walk reads on this one, only slower
  }
}

WorkerPool* ScanFeed::decoders(bool ownThread, WorkerPool* workers) {
  if (!ownThread) return nullptr;  // every scan is decoded as it is read
  return workers != nullptr ? workers : &ownWorkers_.emplace(usableCores());
}

ScanFeed::~ScanFeed() {
  if (!thread_.joinable()) return;
  steps_.stop();
  thread_.join();
}

bool ScanFeed::produce(FedScan*& slot, bool ahead) {
  undecoded_ = false;
  FedScan& first = *slot;
  first.error = nullptr;
  first.asRead = false;
  first.place = FedScan::Place::End;
  first.read.scan = 0;
  try {
    // Moving on belongs to the step that needs the next scan, so an error here
    // comes after the earlier scan was converted, as on one thread.
    scan_ = reader_.nextScan(scan_ < 0 ? 0 : scan_);
  } catch (...) {
    first.error = std::current_exception();
    return false;
  }
  if (scan_ > lastScan_) return false;
  std::size_t declared = 0;
  bool outside = false;
  try {
    first.read.scan = scan_;
    first.place = FedScan::Place::Inside;
    const double rt = reader_.retentionTime(scan_);
    first.read.rt = rt;
    if (rt < rtMin_ || rt >= rtMax_) {
      first.place = FedScan::Place::Outside;
      if (!how_.mzml) return true;
      outside = true;
    }
    declared = ahead ? reader_.declaredPeaks(scan_) : 0;
    if (declared > AlonePeaks && !outside) {
      if (!drainBefore(slot)) return false;  // abandoned: nobody takes it
      slot->error = nullptr;
      slot->read.scan = scan_;
      slot->read.rt = rt;
      slot->place = FedScan::Place::Inside;
    }
  } catch (...) {
    first.error = std::current_exception();
    return false;
  }
  try {
    // A scan read alone is decoded at once: it is not held undecoded beside its
    // peaks. For the mzML file the peaks are taken as the file gives them
    // wherever the reader can, and decoded here when no decoder takes them.
    const bool deferring = ahead && declared <= AlonePeaks;
    const bool undecoded = deferring || how_.mzml;
    const bool taken = outside || !how_.classify ? readWhole(reader_, scan_, slot->read, undecoded)
                               : readScan(reader_, how_, scan_, slot->read.rt, slot->read, undecoded);
    slot->asRead = taken && how_.mzml;
    undecoded_ = taken && deferring;
    if (taken && !deferring) decode(*slot);  // an error comes with the step, as the decoders' do
    return true;
  } catch (...) {
    slot->error = std::current_exception();
    return false;
  }
}

bool ScanFeed::drainBefore(FedScan*& step) {
  step->place = FedScan::Place::Drain;
  step->read.scan = scan_;
  steps_.push(true, 0);
  step = nullptr;
  if (!steps_.waitForNone()) return false;
  step = steps_.nextFree();
  return step != nullptr;
}

void ScanFeed::readAhead() {
  for (bool more = true; more;) {
    // The next scan's peaks are known once it is read: a scan like the last must
    // fit, and after one read alone nothing may be held.
    const bool room = lastPeaks_ > AlonePeaks ? steps_.waitForNone() : steps_.waitForRoom(lastWeight_);
    if (!room) return;  // the walk was abandoned
    FedScan* step = steps_.nextFree();
    if (step == nullptr) return;
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
      *step = FedScan();  // End: the converting side sees the stop itself
      more = false;
    } else {
      more = produce(step, true);
      if (step == nullptr) return;  // abandoned while draining
    }
    const bool read = step->place == FedScan::Place::Inside || (step->place == FedScan::Place::Outside && how_.mzml);
    lastPeaks_ = !read ? 0 : undecoded_ ? step->read.encoded->peaks() : step->read.peaks.size();
    // Decoded peaks kept as read for the mzML file weigh their text too.
    lastWeight_ = undecoded_ || step->asRead ? UndecodedWeight * lastPeaks_ : lastPeaks_;
    step->weight = lastWeight_;
    steps_.push(!(read && undecoded_), lastWeight_);
  }
}

FedScan& ScanFeed::next() {
  if (!thread_.joinable()) {
    shrink(alone_, SlotPeaks);
    FedScan* step = &alone_;
    produce(step, false);
    return alone_;
  }
  release();
  holding_ = true;
  // Decoded here when no worker took it: every step before it is done with.
  return *steps_.front();
}

void ScanFeed::release() {
  if (!thread_.joinable()) {
    shrink(alone_, SlotPeaks);
    return;
  }
  if (!holding_) return;
  holding_ = false;
  shrink(*steps_.front(), SlotPeaks);
  steps_.pop();
}

}  // namespace quillon
