#pragma once
// Work spread over threads while items keep their order.
//
// A WorkerPool is a batch's thread budget: a few threads, started as work
// comes, that any number of ordered pools (of one file or of several) share.
// An OrderedPool is a ring of slots that one side fills in order and one side
// takes in the same order, each item worked in between by a worker of the
// pool, or by the side that fills it (the producer), or by the side that
// takes it (the consumer) when no worker has taken it yet: the consumer then
// works it itself rather than wait, so an ordered pool makes progress with no
// worker at all. The slots are reused in place (an item keeps its storage
// from round to round). Besides its slots the ring can be bounded in a weight
// the producer gives each item, such as peaks: a slot is handed out while what
// is in flight and the weight asked for fit the bound, unless nothing is in
// flight, so one item heavier than the bound still passes; weight can be given
// back early, from any thread, for an item not yet consumed.
//
// Either side can end it. The producer closes it: the consumer gets what is in
// the ring, then the end. A stop (the consumer's, or the first error of a
// work) ends every wait at once; the first error is kept, raised where the
// consumer takes items and there for the producer to raise.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {

class WorkerPool {
 public:
  // What a worker works on: an ordered pool with items waiting.
  class Source {
   public:
    // Called once a post on a worker thread; must not throw.
    virtual void workPosted() noexcept = 0;

   protected:
    ~Source() = default;

   private:
    friend class WorkerPool;
    std::size_t tickets_ = 0;  // posts not yet taken by a worker
    unsigned busy_ = 0;        // workers inside workPosted
  };

  // Up to `threads` workers, each started once work is posted and no worker is
  // idle; a thread that cannot start (a process limit) leaves its share to
  // the ordered pools' own sides.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // every source withdrawn first
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned threads() const { return threads_; }
  // The workers started so far.
  unsigned started() const;

  // `source` has one more item for a worker. The sources take turns, in the
  // order they posted.
  void post(Source& source);
  // No worker enters `source` after this, and none is inside it on return.
  void withdraw(Source& source);

 private:
  void run();

  const unsigned threads_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;  // idle workers wait here
  std::condition_variable left_;    // withdraw waits here
  std::deque<Source*> turns_;       // sources with tickets, each once
  std::vector<std::thread> workers_;
  unsigned idle_ = 0;
  bool mayStart_ = true;  // false once a thread could not start
  bool quit_ = false;
};

// The counting, waiting and claiming of an ordered pool, apart from its items.
class OrderedGate final : public WorkerPool::Source {
 public:
  static constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t Unbounded = std::numeric_limits<std::size_t>::max();
  using Work = std::function<void(std::size_t slot, unsigned lane)>;

  // `work` is called with the slot and a lane: 0..lanes()-1 for the workers,
  // at most lanes() workers at once, and lanes() for the consumer, so that a
  // client keeps per-lane state (scratch, an encoder) for lanes() + 1.
  OrderedGate(WorkerPool* workers, std::size_t slots, std::size_t weightBound, unsigned lanes, Work work);
  ~OrderedGate();  // stops, and waits for the workers inside it
  OrderedGate(const OrderedGate&) = delete;
  OrderedGate& operator=(const OrderedGate&) = delete;

  unsigned lanes() const { return lanes_; }

  // Producer.
  // Waits for a free slot with room for `weight` and returns it; None once stopped.
  std::size_t waitForSlot(std::size_t weight);
  // Without waiting: whether waitForSlot(weight) would.
  bool full() const;
  bool roomFor(std::size_t weight) const;
  // Without waiting: a free slot whatever the weight in flight (the weight is
  // the producer's to wait for before it pushes); None when full or stopped.
  std::size_t freeSlot();
  // Hands over the slot waitForSlot returned, weighing what it was told, or
  // `weight`; worked already (by the producer) when `worked`. Never waits.
  void pushed(bool worked);
  void pushed(bool worked, std::size_t weight);
  // Waits while `held`, weight the producer keeps outside the ring, and the
  // ring's weight are together over the bound and the ring weighs something.
  // False once stopped.
  bool waitForRoom(std::size_t held);
  // Waits until the ring is empty and weighs nothing. False once stopped.
  bool waitForNone();
  void close();

  // Consumer.
  // The front item's slot once it is worked, working it here if no worker has
  // taken it; None once closed and empty or stopped. Raises the first error of a work.
  std::size_t waitForItem();
  // The front item's slot if it is worked already, else None; raises as waitForItem.
  std::size_t readyItem();
  // The slot of the item after the front one if it is pushed and worked, else None.
  std::size_t itemAfterFront() const;
  // Gives back part of the front item's weight before it is popped.
  void giveBack(std::size_t weight);
  // The same for the pushed, not yet popped item in `slot`, from any thread.
  void giveBack(std::size_t slot, std::size_t weight);
  // Frees the front slot and whatever of its weight was not given back.
  void popped();
  // Ends every wait at once, keeping `error` unless an error came first.
  void stop(std::exception_ptr error);

  std::exception_ptr error() const;

 private:
  enum class State : char { Waiting, Taken, Worked };

  void workPosted() noexcept override;
  bool fits(std::size_t weight) const {
    return weight_ == 0 || (weightBound_ >= weight && weight_ <= weightBound_ - weight);
  }
  // The oldest item no one has taken, now taken; None when there is none.
  std::size_t claim();
  // Works the item claimed at `at` on `lane`, unlocked meanwhile.
  void workAt(std::unique_lock<std::mutex>& lock, std::size_t at, unsigned lane);
  void fail(std::exception_ptr error);
  // The producer waits until `ready`, marked as waiting so that a pop wakes it.
  template <typename Ready>
  void producerWait(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return;
    producerWaiting_ = true;
    freed_.wait(lock, ready);
    producerWaiting_ = false;
  }
  void raiseIfFailed(std::unique_lock<std::mutex>& lock) const;

  WorkerPool* workers_;
  Work work_;
  const unsigned lanes_;
  const std::size_t weightBound_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // the consumer waits here
  std::condition_variable freed_;    // the producer waits here
  std::vector<State> states_;        // per slot
  std::vector<std::size_t> weights_;  // per slot: not given back
  std::vector<unsigned> freeLanes_;
  std::size_t filled_ = 0;    // items pushed
  std::size_t claimed_ = 0;   // of them, from the first on, taken or worked by the producer
  std::size_t consumed_ = 0;  // of them, popped
  std::size_t weight_ = 0;    // of the items pushed and not popped, less what was given back
  std::size_t pending_ = 0;   // the weight waitForSlot was told (the producer's own)
  std::size_t owed_ = 0;      // posts a worker took while every lane was busy
  bool consumerWaiting_ = false;
  bool producerWaiting_ = false;
  bool closed_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

// A ring of `Item`s over an OrderedGate: see the gate for each call.
template <typename Item>
class OrderedPool {
 public:
  using Work = std::function<void(Item&, unsigned lane)>;

  // Items worked on `workers` (none: by the producer and the consumer only),
  // on at most `lanes` of them at once.
  OrderedPool(WorkerPool* workers, std::size_t slots, std::size_t weightBound, unsigned lanes, Work work)
      : slots_(slots == 0 ? 1 : slots),
        work_(std::move(work)),
        gate_(workers, slots_.size(), weightBound, lanes, [this](std::size_t slot, unsigned lane) {
          work_(slots_[slot], lane);
        }) {}
  // No work: every item is pushed worked, and the ring is a bounded queue.
  explicit OrderedPool(std::size_t slots, std::size_t weightBound = OrderedGate::Unbounded)
      : OrderedPool(nullptr, slots, weightBound, 0, nullptr) {}

  unsigned lanes() const { return gate_.lanes(); }

  // Producer: the slot to fill (as its last item left it), once there is room
  // for `weight`; nullptr once stopped. push() hands it over.
  Item* nextFree(std::size_t weight = 0) { return at(gate_.waitForSlot(weight)); }
  Item* freeSlot() { return at(gate_.freeSlot()); }
  bool full() const { return gate_.full(); }
  bool roomFor(std::size_t weight) const { return gate_.roomFor(weight); }
  void push(bool worked) { gate_.pushed(worked); }
  void push(bool worked, std::size_t weight) { gate_.pushed(worked, weight); }
  bool waitForRoom(std::size_t held) { return gate_.waitForRoom(held); }
  bool waitForNone() { return gate_.waitForNone(); }
  void close() { gate_.close(); }

  // Consumer: the front item, worked, valid until pop(); nullptr at the end.
  Item* front() { return at(gate_.waitForItem()); }
  // Consumer: the front item if it is worked already, else nullptr.
  Item* ready() { return at(gate_.readyItem()); }
  Item* afterFront() { return at(gate_.itemAfterFront()); }
  void giveBack(std::size_t weight) { gate_.giveBack(weight); }
  // Any thread: part of the weight of `item`, pushed and not yet popped.
  void giveBack(const Item& item, std::size_t weight) {
    gate_.giveBack(static_cast<std::size_t>(&item - slots_.data()), weight);
  }
  void pop() { gate_.popped(); }
  void stop(std::exception_ptr error = nullptr) { gate_.stop(std::move(error)); }

  std::exception_ptr error() const { return gate_.error(); }

 private:
  Item* at(std::size_t slot) { return slot == OrderedGate::None ? nullptr : &slots_[slot]; }

  std::vector<Item> slots_;  // sized once
  Work work_;
  OrderedGate gate_;  // last: it ends, and its workers with it, before the items go
};

}  // namespace quillon
