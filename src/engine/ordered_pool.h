#pragma once
// The stage of a pipeline whose work is spread over a pool of threads while
// its items keep their order: what one thread produces in order, one other
// thread consumes in the same order, each item worked in between on whichever
// worker is free. The ring's slots are reused in place (an item keeps its
// storage from round to round). Besides its slots the ring can be bounded in
// a weight the producer gives each item, such as peaks: a push waits while
// what is in flight weighs too much, unless nothing is, so one item heavier
// than the bound still passes.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {

// One producing thread fills a ring of slots in order; a pool of workers takes
// them in that order and finishes them in any; one consuming thread takes each
// slot once it is worked, in order, and frees it for the producer. A thread is
// woken only when what it waits for is there: with many small items the
// hand-overs would cost more than the work. The first error of a worker or of
// the consumer ends every thread and waits for the producer to raise it.
template <typename Item>
class OrderedPool {
 public:
  using Work = std::function<void(Item&)>;
  // `makeWork` is called on each worker's thread, for the state it keeps.
  OrderedPool(unsigned workers, std::size_t slots, std::size_t weightBound, std::function<Work()> makeWork,
              Work consume)
      : slots_(std::max<std::size_t>(slots, 1)),
        worked_(slots_.size(), 0),
        weights_(slots_.size(), 0),
        weightBound_(weightBound),
        consume_(std::move(consume)) {
    try {
      consuming_ = std::thread([this] { runConsumer(); });
      // Workers that cannot start (a process limit reached) leave their share
      // to the others, or to the producer: workers() says how many there are.
      for (unsigned i = 0; i < workers; ++i) {
        try {
          workers_.emplace_back([this, makeWork] { runWorker(makeWork); });
        } catch (const std::system_error&) {
          break;
        }
      }
    } catch (...) {
      end(false);
      throw;
    }
  }
  ~OrderedPool() { end(false); }
  // The workers that started; with none the producer works every item.
  unsigned workers() const { return static_cast<unsigned>(workers_.size()); }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Producer: the next slot to fill, as its last item left it; nullptr once a
  // worker or the consumer failed.
  Item* nextFree() {
    std::unique_lock lock(mutex_);
    if (!failed_ && filled_ - consumed_ == slots_.size()) {
      producerWaiting_ = true;
      freed_.wait(lock, [this] { return failed_ || filled_ - consumed_ < slots_.size(); });
      producerWaiting_ = false;
    }
    return failed_ ? nullptr : &slots_[filled_ % slots_.size()];
  }
  // Producer: hands the slot nextFree gave over, worked already when `worked`,
  // once there is room for its weight (not at all once a worker or the
  // consumer failed: the next nextFree() says so).
  void push(bool worked, std::size_t weight = 0) {
    bool wakeWorker = false, wakeConsumer = false;
    {
      std::unique_lock lock(mutex_);
      auto room = [this, weight] { return failed_ || weight_ == 0 || weight_ + weight <= weightBound_; };
      if (!room()) {
        producerWaiting_ = true;
        freed_.wait(lock, room);
        producerWaiting_ = false;
      }
      if (failed_) return;
      weights_[filled_ % slots_.size()] = weight;
      weight_ += weight;
      worked_[filled_ % slots_.size()] = worked;
      wakeWorker = !worked && idleWorkers_ > 0;
      wakeConsumer = worked && consumerWaiting_ && filled_ == consumed_;
      ++filled_;
      skipWorked();
    }
    if (wakeWorker) toWork_.notify_one();
    if (wakeConsumer) workedOne_.notify_one();
  }
  // Waits for every slot handed over to be consumed (or, when not `whole`,
  // ends at once); raises the first error of a worker or of the consumer.
  void finish(bool whole) {
    end(whole);
    if (error_) std::rethrow_exception(error_);
  }
  // Ends at once, for an error of the producer's own.
  void abandon() { end(false); }

 private:
  void end(bool whole) {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      if (!whole) failed_ = true;
    }
    toWork_.notify_all();
    workedOne_.notify_all();
    freed_.notify_all();
    for (std::thread& t : workers_) {
      if (t.joinable()) t.join();
    }
    if (consuming_.joinable()) consuming_.join();
  }

  void fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::move(error);
      failed_ = true;
    }
    toWork_.notify_all();
    workedOne_.notify_all();
    freed_.notify_all();
  }

  // Keeps the next slot to claim off those the producer worked: the consumer
  // then never passes it, and its slot holds what it numbers.
  void skipWorked() {
    while (claimed_ < filled_ && worked_[claimed_ % slots_.size()]) ++claimed_;
  }

  // The next slot for a worker; None at the end.
  std::size_t claim(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (failed_) return None;
      if (claimed_ < filled_) {
        const std::size_t at = claimed_++;
        skipWorked();
        return at;
      }
      if (closed_) return None;
      ++idleWorkers_;
      toWork_.wait(lock);
      --idleWorkers_;
    }
  }

  void runWorker(const std::function<Work()>& makeWork) {
    try {
      const Work work = makeWork();
      for (;;) {
        std::size_t at;
        {
          std::unique_lock lock(mutex_);
          at = claim(lock);
        }
        if (at == None) return;
        work(slots_[at % slots_.size()]);
        bool wakeConsumer = false;
        {
          std::lock_guard lock(mutex_);
          worked_[at % slots_.size()] = 1;
          wakeConsumer = consumerWaiting_ && at == consumed_;
        }
        if (wakeConsumer) workedOne_.notify_one();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  }

  void runConsumer() {
    try {
      for (;;) {
        Item* slot = nullptr;
        {
          std::unique_lock lock(mutex_);
          auto ready = [this] {
            return failed_ || (consumed_ < filled_ && worked_[consumed_ % slots_.size()]) ||
                   (closed_ && consumed_ == filled_);
          };
          if (!ready()) {
            consumerWaiting_ = true;
            workedOne_.wait(lock, ready);
            consumerWaiting_ = false;
          }
          if (failed_ || consumed_ == filled_) return;
          slot = &slots_[consumed_ % slots_.size()];
        }
        consume_(*slot);
        bool wakeProducer = false;
        {
          std::lock_guard lock(mutex_);
          weight_ -= weights_[consumed_ % slots_.size()];
          ++consumed_;
          wakeProducer = producerWaiting_;
        }
        if (wakeProducer) freed_.notify_one();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  }

  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  std::vector<Item> slots_;
  std::vector<char> worked_;  // per slot: worked, by a worker or the producer
  std::vector<std::size_t> weights_;  // per slot: its item's weight
  std::size_t weightBound_;
  std::size_t weight_ = 0;  // of the items handed over and not consumed
  Work consume_;
  std::mutex mutex_;
  std::condition_variable toWork_, workedOne_, freed_;
  std::size_t filled_ = 0;   // slots handed over by the producer
  std::size_t claimed_ = 0;  // of them, taken by a worker or worked by the producer
  std::size_t consumed_ = 0;  // of them, consumed and free again
  unsigned idleWorkers_ = 0;
  bool consumerWaiting_ = false, producerWaiting_ = false;
  bool closed_ = false;  // the producer hands over nothing more
  bool failed_ = false;  // every thread ends now
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
  std::thread consuming_;
};

}  // namespace quillon
