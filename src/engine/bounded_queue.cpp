/*
 * Keeps the positions, count and weights of a ring of slots under one mutex, without touching the
 * items themselves. The producer calls waitForSlot, fills that slot, then calls pushed; the
 * consumer calls waitForItem, then popped. Closing wakes the consumer, stopping wakes the
 * producer.
 */
#include "engine/bounded_queue.h"

#include <algorithm>

namespace quillon {

// At least one slot, since positions are taken modulo the slot count.
QueueGate::QueueGate(std::size_t slots, std::size_t weightBound)
    : weights_(std::max<std::size_t>(slots, 1)), weightBound_(weightBound) {}

std::size_t QueueGate::waitForSlot(std::size_t weight) {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return stopped_ || (count_ < weights_.size() && roomFor(weight)); });
  if (stopped_) return None;
  pending_ = weight;
  // With 4 slots, head_ 3 and 2 items queued, this is (3 + 2) % 4 = 1. The slot is not counted
  // until pushed().
  return (head_ + count_) % weights_.size();
}

// pending_ is the producer's own: only its calls write it.
void QueueGate::pushed() { pushed(pending_); }

void QueueGate::pushed(std::size_t weight) {
  {
    std::lock_guard lock(mutex_);
    weights_[(head_ + count_) % weights_.size()] = weight;
    weight_ += weight;
    ++count_;
  }
  filled_.notify_one();
}

bool QueueGate::waitForRoom(std::size_t held) {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return stopped_ || roomFor(held); });
  return !stopped_;
}

bool QueueGate::waitForNone() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return stopped_ || (weight_ == 0 && count_ == 0); });
  return !stopped_;
}

void QueueGate::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  filled_.notify_one();
}

std::size_t QueueGate::waitForItem() {
  std::unique_lock lock(mutex_);
  filled_.wait(lock, [&] { return count_ > 0 || closed_; });
  // Items queued before close() still come out; None means closed and empty.
  return count_ == 0 ? None : head_;
}

std::size_t QueueGate::itemAfterFront() const {
  std::lock_guard lock(mutex_);
  return count_ < 2 ? None : (head_ + 1) % weights_.size();
}

// head_ moves only on the consumer's calls, and this is one.
void QueueGate::giveBack(std::size_t weight) { giveBack(head_, weight); }

void QueueGate::giveBack(std::size_t slot, std::size_t weight) {
  {
    std::lock_guard lock(mutex_);
    // Capped at what the slot still weighs, so neither unsigned total can wrap; popped() later
    // subtracts only the remainder.
    const std::size_t freed = std::min(weight, weights_[slot]);
    weights_[slot] -= freed;
    weight_ -= freed;
  }
  freed_.notify_one();
}

void QueueGate::popped() {
  {
    std::lock_guard lock(mutex_);
    weight_ -= weights_[head_];
    weights_[head_] = 0;
    head_ = (head_ + 1) % weights_.size();
    --count_;
  }
  freed_.notify_one();
}

void QueueGate::stop(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    error_ = std::move(error);
  }
  freed_.notify_one();
}

std::exception_ptr QueueGate::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace quillon
