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
#include <cstddef>
#include <exception>
#include <thread>
#include <utility>

#include "engine/ordered_pool.h"

namespace quillon {

// An ordered pool without work: every item is handed over as it is.
template <typename T>
class BoundedQueue {
 public:
  static constexpr std::size_t Unbounded = OrderedGate::Unbounded;

  explicit BoundedQueue(std::size_t slots, std::size_t weightBound = Unbounded) : ring_(slots, weightBound) {}

  // Producer: the slot to fill (as the item left it), once there is room for
  // `weight`; nullptr once the consumer stopped. push() hands it over,
  // weighing `weight`, or what nextFree was told.
  T* nextFree(std::size_t weight = 0) { return ring_.nextFree(weight); }
  void push() { ring_.push(true); }
  void push(std::size_t weight) { ring_.push(true, weight); }
  // Waits while `held`, weight the producer keeps outside the queue, and the
  // queue's weight are together over the bound and the queue weighs
  // something. False once stopped.
  bool waitForRoom(std::size_t held) { return ring_.waitForRoom(held); }
  // Waits until the queue is empty: all the consumer was given is done with,
  // whatever it weighed. False once stopped.
  bool waitForNone() { return ring_.waitForNone(); }
  void close() { ring_.close(); }

  // Consumer: the next item, valid until pop(); nullptr at the end.
  T* front() { return ring_.front(); }
  // Consumer: the item after front() if it is there already, valid until the
  // pop() after its own front(); nullptr otherwise.
  T* afterFront() { return ring_.afterFront(); }
  void giveBack(std::size_t weight) { ring_.giveBack(weight); }
  // Any thread: part of the weight of `item`, pushed and not yet popped.
  void giveBack(const T& item, std::size_t weight) { ring_.giveBack(item, weight); }
  void pop() { ring_.pop(); }
  void stop(std::exception_ptr error = nullptr) { ring_.stop(std::move(error)); }

  // The error the consumer stopped with, if any.
  std::exception_ptr error() const { return ring_.error(); }

 private:
  OrderedPool<T> ring_;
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
