#pragma once
// The hand-over between two pipeline stages: one producing thread, one consuming
// thread, items in order, through a ring of a few slots that are reused in place
// (an item keeps its storage from round to round, so a stage that refills its
// slot allocates nothing). Besides its slots the queue can be bounded in a
// weight the producer gives each item, such as peaks: an item waits while what
// is queued weighs too much, unless the queue weighs nothing, so one item
// heavier than the bound still passes.
//
// Either side can end it. The producer closes it: the consumer gets what is
// queued, then the end. The consumer stops it, with or without an error: the
// producer's waits then return at once, and the error is there for the
// producer to raise.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {

// The counting and waiting, apart from the items.
class QueueGate {
 public:
  static constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t Unbounded = std::numeric_limits<std::size_t>::max();

  QueueGate(std::size_t slots, std::size_t weightBound);
  QueueGate(const QueueGate&) = delete;
  QueueGate& operator=(const QueueGate&) = delete;

  // Producer.
  // Waits for a free slot with room for `weight` and returns its index; None once stopped.
  std::size_t waitForSlot(std::size_t weight);
  // Hands the slot waitForSlot returned over to the consumer, weighing what
  // waitForSlot was told, or `weight` when it is known only once the slot is filled.
  void pushed();
  void pushed(std::size_t weight);
  // Waits while `held`, weight the producer keeps outside the queue, and the
  // queue's weight are together over the bound and the queue weighs something.
  // False once stopped.
  bool waitForRoom(std::size_t held);
  // Waits until the queue is empty: all the consumer was given is done with,
  // whatever it weighed. False once stopped.
  bool waitForNone();
  void close();

  // Consumer.
  // Waits for the next item and returns its slot; None once closed and empty.
  std::size_t waitForItem();
  // The slot of the item after the front one if it was pushed already, else
  // None; does not wait.
  std::size_t itemAfterFront() const;
  // Gives back part of the front item's weight before it is popped (what of it is freed).
  void giveBack(std::size_t weight);
  // The same for the pushed, not yet popped item in `slot`, from any thread.
  void giveBack(std::size_t slot, std::size_t weight);
  // Frees the front slot and whatever of its weight was not given back.
  void popped();
  void stop(std::exception_ptr error);

  // The error the consumer stopped with, if any.
  std::exception_ptr error() const;

 private:
  bool roomFor(std::size_t weight) const {
    return weight_ == 0 || (weightBound_ >= weight && weight_ <= weightBound_ - weight);
  }

  mutable std::mutex mutex_;
  std::condition_variable filled_;  // the consumer waits here
  std::condition_variable freed_;   // the producer waits here
  std::vector<std::size_t> weights_;  // each slot's weight not given back
  std::size_t weightBound_;
  std::size_t head_ = 0;   // the front slot
  std::size_t count_ = 0;  // slots filled and not popped, the front included
  std::size_t weight_ = 0;
  std::size_t pending_ = 0;  // the weight of the slot being filled
  bool closed_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t slots, std::size_t weightBound = QueueGate::Unbounded)
      : gate_(slots, weightBound), slots_(slots) {}

  // Producer: the slot to fill (as the item left it), once there is room for
  // `weight`; nullptr once the consumer stopped. push() hands it over.
  T* nextFree(std::size_t weight = 0) { return at(gate_.waitForSlot(weight)); }
  void push() { gate_.pushed(); }
  void push(std::size_t weight) { gate_.pushed(weight); }
  bool waitForRoom(std::size_t held) { return gate_.waitForRoom(held); }
  bool waitForNone() { return gate_.waitForNone(); }
  void close() { gate_.close(); }

  // Consumer: the next item, valid until pop(); nullptr at the end.
  T* front() { return at(gate_.waitForItem()); }
  // Consumer: the item after front() if it is there already, valid until the
  // pop() after its own front(); nullptr otherwise.
  T* afterFront() { return at(gate_.itemAfterFront()); }
  void giveBack(std::size_t weight) { gate_.giveBack(weight); }
  // Any thread: part of the weight of `item`, pushed and not yet popped.
  void giveBack(const T& item, std::size_t weight) {
    gate_.giveBack(static_cast<std::size_t>(&item - slots_.data()), weight);
  }
  void pop() { gate_.popped(); }
  void stop(std::exception_ptr error = nullptr) { gate_.stop(std::move(error)); }

  std::exception_ptr error() const { return gate_.error(); }

 private:
  T* at(std::size_t slot) { return slot == QueueGate::None ? nullptr : &slots_[slot]; }

  QueueGate gate_;
  std::vector<T> slots_;
};

// The consuming thread's loop: `handle` each item in order until the end; the
// first error stops the queue and waits there for the producer.
template <typename T, typename Handle>
void consumeAll(BoundedQueue<T>& queue, Handle&& handle) {
  try {
    while (T* item = queue.front()) {
      handle(*item);
      queue.pop();
    }
  } catch (...) {
    queue.stop(std::current_exception());
  }
}

// Ends the consuming `thread` once what was queued is handled; its error, if any.
template <typename T>
std::exception_ptr closeAndJoin(BoundedQueue<T>& queue, std::thread& thread) {
  queue.close();
  thread.join();
  return queue.error();
}

}  // namespace quillon
