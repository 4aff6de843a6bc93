#include "engine/scan_feed.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/usable_cores.h"

namespace quillon {
namespace {

// Undecoded peaks weigh about as much again as decoded ones: their text beside
// the peaks it decodes to.
constexpr std::size_t UndecodedWeight = 2;

// The step's room back once it is over the slot's share.
void shrink(FedScan& step, std::size_t keepPeaks) {
  if (step.read.peaks.capacity() > keepPeaks) PeakArray().swap(step.read.peaks);
}

void decode(FedScan& step) {
  try {
    step.undecoded->decode(step.read.peaks);
  } catch (...) {
    step.error = std::current_exception();  // raised where the step is converted
  }
  // Decoded, the text is not held beside the peaks until the step is done with:
  // only the few steps waiting for a decoder hold theirs, and those the mzML
  // file copies from.
  if (!step.asRead) step.undecoded->release();
}

}  // namespace

class ScanFeed::Decoders {
 public:
  Decoders(unsigned threads, BoundedQueue<FedScan>& steps) : steps_(steps) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {  // fewer threads: the converting side decodes the rest
        break;
      }
    }
  }
  ~Decoders() {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Decoders(const Decoders&) = delete;
  Decoders& operator=(const Decoders&) = delete;

  // The reading thread, once it handed `step` over (Waiting): its peaks are to be decoded.
  void post(FedScan& step) {
    {
      const std::lock_guard lock(mutex_);
      waiting_.push_back(&step);
    }
    wake_.notify_one();
    done_.notify_all();  // the converting side may wait for it already
  }
  // The converting side: `step` decoded. Rather than wait for a decoder, it
  // decodes what waits, the step itself first (every earlier step was handed
  // out before it: it waits at the front).
  void finish(FedScan& step) {
    std::unique_lock lock(mutex_);
    while (step.decoding != FedScan::Decoding::None) {
      if (waiting_.empty())
        done_.wait(lock, [&] { return step.decoding == FedScan::Decoding::None || !waiting_.empty(); });
      else
        decodeOldest(lock);
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || !waiting_.empty(); });
      if (quit_) return;
      decodeOldest(lock);
    }
  }
  // Takes the step that waits longest and decodes it, unlocked meanwhile.
  void decodeOldest(std::unique_lock<std::mutex>& lock) {
    FedScan& step = *waiting_.front();
    waiting_.pop_front();
    step.decoding = FedScan::Decoding::Taken;
    lock.unlock();
    decode(step);
    // The text is given back: the reading may go on that much further ahead.
    const std::size_t held = step.read.peaks.size();
    if (step.weight > held && !step.asRead) steps_.giveBack(step, step.weight - held);
    lock.lock();
    step.decoding = FedScan::Decoding::None;
    done_.notify_all();
  }

  BoundedQueue<FedScan>& steps_;
  std::mutex mutex_;
  std::condition_variable wake_;  // decoders wait for steps here
  std::condition_variable done_;  // the converting side waits for a taken step here
  std::deque<FedScan*> waiting_;  // posted, not taken: in scan order
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

ScanFeed::ScanFeed(RawFileReader& reader, const ScanReading& how, double rtMin, double rtMax, int lastScan,
                   bool ownThread, const std::atomic<bool>* stop)
    : reader_(reader), how_(how), rtMin_(rtMin), rtMax_(rtMax), lastScan_(lastScan), stop_(stop),
      steps_(ownThread ? Depth : 1, ReadAheadPeaks), readerThread_(std::this_thread::get_id()) {
  if (!ownThread) return;
  const unsigned decoders = std::min(usableCores(), MaxDecoders);
  try {
    if (decoders > 0) decoders_ = std::make_unique<Decoders>(decoders, steps_);
    thread_ = std::thread([this] { readAhead(); });
    readerThread_ = thread_.get_id();
  } catch (const std::system_error&) {  // no thread to be had: the walk reads on this one, only slower
    decoders_.reset();
  }
}

ScanFeed::~ScanFeed() {
  if (!thread_.joinable()) return;
  steps_.stop();
  thread_.join();
  decoders_.reset();  // before the steps whose peaks they decode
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
    const bool deferring = decoders_ != nullptr && declared <= AlonePeaks;
    std::unique_ptr<EncodedPeaks>* undecoded = deferring || how_.mzml ? &slot->undecoded : nullptr;
    const bool taken = outside ? readWhole(reader_, scan_, slot->read, undecoded)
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
  steps_.push(0);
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
    lastPeaks_ = !read ? 0 : undecoded_ ? step->undecoded->peaks() : step->read.peaks.size();
    // Decoded peaks kept as read for the mzML file weigh their text too.
    lastWeight_ = undecoded_ || step->asRead ? UndecodedWeight * lastPeaks_ : lastPeaks_;
    const bool decoding = read && undecoded_;
    step->decoding = decoding ? FedScan::Decoding::Waiting : FedScan::Decoding::None;
    step->weight = lastWeight_;
    steps_.push(lastWeight_);
    if (decoding) decoders_->post(*step);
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
  FedScan& step = *steps_.front();
  if (decoders_) decoders_->finish(step);
  return step;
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
