/*
 * Moves items between a producer, a consumer and shared worker threads. A push marks a slot and
 * posts a ticket; a worker takes the ticket, enters the gate through workPosted and claims the
 * oldest waiting item, while the consumer may claim the front one itself. Three running counters,
 * consumed_ <= claimed_ <= filled_, carry the order, and a counter modulo the slot count gives the
 * slot: item 7 in a ring of 5 lies in slot 2. Pool and gate have a mutex each, and neither is held
 * while the other is taken.
 */
#include "engine/ordered_pool.h"

#include <algorithm>
#include <cassert>

namespace quillon {

WorkerPool::WorkerPool(unsigned threads) : threads_(threads) { workers_.reserve(threads); }

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    assert(turns_.empty());
    quit_ = true;
  }
  posted_.notify_all();
  // Joined with the lock released, since a worker needs it to see quit_ and return.
  for (std::thread& worker : workers_) worker.join();
}

unsigned WorkerPool::started() const {
  const std::lock_guard lock(mutex_);
  return static_cast<unsigned>(workers_.size());
}

void WorkerPool::post(Source& source) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    if (threads_ == 0) return;
    if (source.tickets_++ == 0) turns_.push_back(&source);
    // A sleeping worker is preferred to a new thread, so the pool grows only when none is idle.
    wake = idle_ > 0;
    if (!wake && mayStart_ && workers_.size() < threads_) {
      try {
        workers_.emplace_back([this] { run(); });
      } catch (...) {  // no thread to be had: the ordered pools' own sides work the rest
        mayStart_ = false;
      }
    }
  }
  if (wake) posted_.notify_one();
}

void WorkerPool::withdraw(Source& source) {
  std::unique_lock lock(mutex_);
  // Tickets above zero mean the source stands in turns_ exactly once, so find always hits.
  if (source.tickets_ > 0) {
    turns_.erase(std::find(turns_.begin(), turns_.end(), &source));
    source.tickets_ = 0;
  }
  left_.wait(lock, [&] { return source.busy_ == 0; });
}

void WorkerPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quit_) return;
    if (turns_.empty()) {
      ++idle_;
      posted_.wait(lock);
      --idle_;
      continue;
    }
    // One item a turn: the sources of several files take turns.
    Source* source = turns_.front();
    turns_.pop_front();
    // Goes to the back with its remaining tickets: if A holds 3 and B holds 1, a single worker
    // serves A, B, A, A.
    if (--source->tickets_ > 0) turns_.push_back(source);
    // Counted before the lock is let go, so that withdraw also waits for a worker that holds a
    // ticket but has not yet entered the source.
    ++source->busy_;
    lock.unlock();
    source->workPosted();
    lock.lock();
    if (--source->busy_ == 0) left_.notify_all();
  }
}

OrderedGate::OrderedGate(WorkerPool* workers, std::size_t slots, std::size_t weightBound, unsigned lanes, Work work)
    : workers_(workers != nullptr && workers->threads() > 0 && lanes > 0 ? workers : nullptr),
      work_(std::move(work)),
      lanes_(workers_ == nullptr ? 0 : std::min(lanes, workers_->threads())),
      weightBound_(weightBound),
      states_(std::max<std::size_t>(slots, 1), State::Worked),
      weights_(states_.size(), 0) {
  // Filled downwards so that lane 0 is at the back and handed out first. The number lanes_ itself
  // is never in the list: it is the consumer's.
  for (unsigned lane = lanes_; lane > 0; --lane) freeLanes_.push_back(lane - 1);
}

OrderedGate::~OrderedGate() {
  // The stop comes first: a worker entering late then returns at once, and withdraw has at most
  // the items in progress to wait for. The members may go only after that.
  stop(nullptr);
  if (workers_ != nullptr) workers_->withdraw(*this);
}

std::size_t OrderedGate::waitForSlot(std::size_t weight) {
  std::unique_lock lock(mutex_);
  // With a bound of 100 and 70 in flight, a weight of 30 passes and 31 waits; with nothing in
  // flight any weight passes.
  producerWait(lock, [&] { return stopped_ || (filled_ - consumed_ < states_.size() && fits(weight)); });
  if (stopped_) return None;
  pending_ = weight;
  return filled_ % states_.size();
}

bool OrderedGate::full() const {
  const std::lock_guard lock(mutex_);
  return filled_ - consumed_ == states_.size();
}

bool OrderedGate::roomFor(std::size_t weight) const {
  const std::lock_guard lock(mutex_);
  return fits(weight);
}

std::size_t OrderedGate::freeSlot() {
  const std::lock_guard lock(mutex_);
  if (stopped_ || filled_ - consumed_ == states_.size()) return None;
  pending_ = 0;
  return filled_ % states_.size();
}

// pending_ is the producer's own: only its calls write it.
void OrderedGate::pushed(bool worked) { pushed(worked, pending_); }

void OrderedGate::pushed(bool worked, std::size_t weight) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    const std::size_t slot = filled_ % states_.size();
    states_[slot] = worked ? State::Worked : State::Waiting;
    weights_[slot] = weight;
    weight_ += weight;
    ++filled_;
    while (claimed_ < filled_ && states_[claimed_ % states_.size()] == State::Worked) ++claimed_;
    wake = consumerWaiting_;
  }
  if (wake) changed_.notify_one();
  // Posted after the gate's lock is released, as the worker takes that lock first thing. The item
  // may be gone by then, which workPosted allows for.
  if (!worked && workers_ != nullptr) workers_->post(*this);
}

bool OrderedGate::waitForRoom(std::size_t held) {
  std::unique_lock lock(mutex_);
  producerWait(lock, [&] { return stopped_ || fits(held); });
  return !stopped_;
}

bool OrderedGate::waitForNone() {
  std::unique_lock lock(mutex_);
  producerWait(lock, [&] { return stopped_ || (weight_ == 0 && filled_ == consumed_); });
  return !stopped_;
}

void OrderedGate::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_one();
}

std::size_t OrderedGate::claim() {
  if (claimed_ == filled_) return None;
  const std::size_t at = claimed_++;
  // Taken keeps the consumer from working the item a second time; it waits for the claimer
  // instead.
  states_[at % states_.size()] = State::Taken;
  // The next to claim is never one the producer worked: the consumer takes those as they are.
  while (claimed_ < filled_ && states_[claimed_ % states_.size()] == State::Worked) ++claimed_;
  return at;
}

void OrderedGate::workAt(std::unique_lock<std::mutex>& lock, std::size_t at, unsigned lane) {
  const std::size_t slot = at % states_.size();
  // The slot is used without the lock while work_ runs. The Taken mark reserves it, and it cannot
  // be refilled before it is worked and popped.
  lock.unlock();
  std::exception_ptr error;
  try {
    work_(slot, lane);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  states_[slot] = State::Worked;
  if (error) {
    fail(std::move(error));
  } else if (consumerWaiting_ && at == consumed_) {
    // An item finished out of order wakes no one: with consumed_ at 4, the end of item 6 changes
    // nothing for a consumer waiting for 4.
    changed_.notify_one();
  }
}

// Under the lock.
void OrderedGate::fail(std::exception_ptr error) {
  if (!error_) error_ = std::move(error);
  stopped_ = true;
  changed_.notify_all();
  freed_.notify_all();
}

void OrderedGate::raiseIfFailed(std::unique_lock<std::mutex>& lock) const {
  if (!error_) return;
  // A copy, so error_ stays set and a later take raises it again.
  const std::exception_ptr error = error_;
  lock.unlock();
  std::rethrow_exception(error);
}

void OrderedGate::workPosted() noexcept {
  std::unique_lock lock(mutex_);
  if (stopped_ || claimed_ == filled_) return;  // taken meanwhile, or nothing left to do
  if (freeLanes_.empty()) {  // as many workers inside as it has lanes: one of them takes the item after its own
    // With 2 lanes busy, a third post makes owed_ 1 and its worker goes back to the pool for other
    // sources; the first lane to finish then works one more item.
    ++owed_;
    return;
  }
  const unsigned lane = freeLanes_.back();
  freeLanes_.pop_back();
  for (;;) {
    workAt(lock, claim(), lane);
    if (stopped_ || claimed_ == filled_) {
      owed_ = 0;
      break;
    }
    // Items may still be waiting here, but their own posts will bring workers, so this one leaves
    // and other sources get their turn.
    if (owed_ == 0) break;
    --owed_;
  }
  freeLanes_.push_back(lane);
}

std::size_t OrderedGate::waitForItem() {
  std::unique_lock lock(mutex_);
  for (;;) {
    raiseIfFailed(lock);
    if (stopped_) return None;
    if (consumed_ < filled_) {
      const std::size_t front = consumed_ % states_.size();
      if (states_[front] == State::Worked) return front;
      // No worker took it: worked here rather than waited for. Not a later one:
      // a consumer that also produces would then hold up both sides for it
      // while the workers run dry (RAW to mzML on two cores took 34% longer).
      if (claimed_ == consumed_) {
        // Here claimed_ equals consumed_, so claim returns the front item. An error of the work is
        // kept by fail and raised at the top of the loop.
        workAt(lock, claim(), lanes_);
        continue;
      }
    } else if (closed_) {
      return None;
    }
    consumerWaiting_ = true;
    // No condition is passed: after a push, a finished front item, a close, a stop or a spurious
    // wake, the loop checks everything again.
    changed_.wait(lock);
    consumerWaiting_ = false;
  }
}

std::size_t OrderedGate::readyItem() {
  std::unique_lock lock(mutex_);
  raiseIfFailed(lock);
  if (stopped_ || consumed_ == filled_) return None;
  const std::size_t front = consumed_ % states_.size();
  return states_[front] == State::Worked ? front : None;
}

std::size_t OrderedGate::itemAfterFront() const {
  const std::lock_guard lock(mutex_);
  if (filled_ - consumed_ < 2) return None;
  const std::size_t after = (consumed_ + 1) % states_.size();
  return states_[after] == State::Worked ? after : None;
}

void OrderedGate::giveBack(std::size_t weight) {
  std::size_t front;
  {
    const std::lock_guard lock(mutex_);
    front = consumed_ % states_.size();
  }
  giveBack(front, weight);
}

void OrderedGate::giveBack(std::size_t slot, std::size_t weight) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    // Capped at what the slot still weighs, as the unsigned sums would wrap: from 50, giving back
    // 30 twice frees 30 and then 20.
    const std::size_t freed = std::min(weight, weights_[slot]);
    weights_[slot] -= freed;
    weight_ -= freed;
    wake = producerWaiting_;
  }
  if (wake) freed_.notify_one();
}

void OrderedGate::popped() {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    const std::size_t front = consumed_ % states_.size();
    weight_ -= weights_[front];
    weights_[front] = 0;
    ++consumed_;
    wake = producerWaiting_;
  }
  if (wake) freed_.notify_one();
}

void OrderedGate::stop(std::exception_ptr error) {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    if (!error_) error_ = std::move(error);
  }
  changed_.notify_all();
  freed_.notify_all();
}

std::exception_ptr OrderedGate::error() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace quillon
