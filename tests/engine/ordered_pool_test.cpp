// The ordered pool over a shared worker pool: items come out in the order they
// went in whatever the workers' timing, on lanes no two works share; those the
// producer worked are not worked again; the consumer works an item no worker
// took rather than wait; what is in flight keeps to its weight bound; the
// first error reaches both sides; pools of several files share the workers;
// with no worker the consumer works everything. Every wait here is on an
// event, none on time.
#include "engine/ordered_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

constexpr std::size_t NoBound = OrderedGate::Unbounded;

// Set once, waited for by any number of threads.
class Event {
 public:
  void set() {
    {
      const std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

struct Item {
  int value = 0;
  long result = 0;
  int lane = -1;  // -1: the producer worked it
};

// Uneven costs, so that later items often finish before earlier ones.
long unevenResult(int value) {
  long sum = 0;
  const int rounds = value * 7919 % 13 * 2000;
  for (int i = 0; i < rounds; ++i) sum += (i ^ value) % 7;
  return sum + value;
}

// Each lane is used by one work at a time.
class Lanes {
 public:
  explicit Lanes(unsigned count) : busy_(count) {}
  void enter(unsigned lane) {
    ASSERT_LT(lane, busy_.size());
    EXPECT_FALSE(busy_[lane].exchange(true)) << "lane " << lane << " shared";
  }
  void leave(unsigned lane) { busy_[lane] = false; }

 private:
  std::vector<std::atomic<bool>> busy_;
};

// Produces `items` on a thread of its own (every `producerWorks`-th worked
// there: 0 never) and consumes them here; returns them in the order consumed.
std::vector<Item> runThrough(OrderedPool<Item>& pool, int items, int producerWorks) {
  std::thread producer([&] {
    for (int i = 0; i < items; ++i) {
      Item* slot = pool.nextFree();
      if (slot == nullptr) return;
      slot->value = i;
      const bool own = producerWorks > 0 && i % producerWorks == 0;
      if (own) {
        slot->result = unevenResult(i);
        slot->lane = -1;
      }
      pool.push(own);
    }
    pool.close();
  });
  std::vector<Item> consumed;
  while (Item* item = pool.front()) {
    consumed.push_back(*item);
    pool.pop();
  }
  producer.join();
  return consumed;
}

TEST(OrderedPool, ConsumesInTheProducersOrderWhateverTheWorkers) {
  struct Case {
    unsigned threads;
    unsigned lanes;
    std::size_t slots;
    int producerWorks;
  };
  const Case cases[] = {{1, 1, 1, 0}, {2, 2, 10, 0}, {4, 4, 3, 0}, {8, 8, 34, 0},
                        {8, 3, 34, 0}, {3, 3, 14, 3}, {2, 2, 6, 1}, {0, 4, 5, 2}};
  constexpr int Items = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.lanes) + " lanes, " +
                 std::to_string(c.slots) + " slots, producer works every " + std::to_string(c.producerWorks));
    WorkerPool workers(c.threads);
    Lanes lanes(c.lanes + 1);
    std::atomic<int> worked{0};
    OrderedPool<Item> pool(&workers, c.slots, NoBound, c.lanes, [&](Item& item, unsigned lane) {
      lanes.enter(lane);
      item.result = unevenResult(item.value);
      item.lane = static_cast<int>(lane);
      ++worked;
      lanes.leave(lane);
    });
    EXPECT_EQ(pool.lanes(), std::min(c.threads, c.lanes));
    const std::vector<Item> consumed = runThrough(pool, Items, c.producerWorks);
    ASSERT_EQ(consumed.size(), static_cast<std::size_t>(Items));
    int byProducer = 0;
    for (int i = 0; i < Items; ++i) {
      const Item& item = consumed[static_cast<std::size_t>(i)];
      ASSERT_EQ(item.value, i);
      ASSERT_EQ(item.result, unevenResult(i));
      const bool own = c.producerWorks > 0 && i % c.producerWorks == 0;
      byProducer += own;
      if (own) {
        EXPECT_EQ(item.lane, -1) << "item " << i << " worked again";
      } else {
        EXPECT_GE(item.lane, 0) << "item " << i;
        EXPECT_LE(item.lane, static_cast<int>(pool.lanes())) << "item " << i;
      }
    }
    EXPECT_EQ(worked.load(), Items - byProducer);
    EXPECT_LE(workers.started(), c.threads);
  }
}

// No more workers inside one pool than its lanes, however many the shared pool has.
TEST(OrderedPool, WorkersInsideOnePoolKeepToItsLanes) {
  WorkerPool workers(6);
  std::atomic<int> inside{0}, most{0};
  OrderedPool<Item> pool(&workers, 40, NoBound, 2, [&](Item& item, unsigned) {
    const int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    item.result = unevenResult(item.value);
    --inside;
  });
  const std::vector<Item> consumed = runThrough(pool, 400, 0);
  ASSERT_EQ(consumed.size(), 400u);
  EXPECT_LE(most.load(), 3) << "two lanes of workers and the consumer's";
}

// The bound in weight, on one thread: a slot is to be had while what is in
// flight and what is asked for fit, or nothing is in flight; weight given back
// early, for an item behind the front too, makes room before its pop.
TEST(OrderedPool, WhatIsInFlightKeepsToTheWeightBound) {
  OrderedPool<Item> pool(8, 100);
  auto push = [&](int value, std::size_t weight) {
    ASSERT_TRUE(pool.roomFor(weight));
    Item* slot = pool.nextFree(weight);
    ASSERT_NE(slot, nullptr);
    slot->value = value;
    pool.push(true);
  };
  push(1, 60);
  EXPECT_FALSE(pool.roomFor(50));
  EXPECT_TRUE(pool.roomFor(40));
  push(2, 30);
  const Item* behind = pool.afterFront();
  ASSERT_NE(behind, nullptr);
  EXPECT_EQ(behind->value, 2);
  pool.giveBack(*behind, 25);  // 60 + 5 in flight
  EXPECT_TRUE(pool.roomFor(35));
  EXPECT_FALSE(pool.roomFor(36));
  ASSERT_EQ(pool.front()->value, 1);
  pool.giveBack(10);  // of the front: 50 + 5
  EXPECT_TRUE(pool.roomFor(45));
  pool.pop();  // frees the 50 left, not 60
  EXPECT_TRUE(pool.roomFor(95));
  EXPECT_FALSE(pool.roomFor(96));
  ASSERT_EQ(pool.front()->value, 2);
  pool.pop();  // frees 5, not 30: nothing is in flight
  EXPECT_TRUE(pool.roomFor(1000)) << "a heavy item passes alone";
  push(3, 1000);
  EXPECT_FALSE(pool.roomFor(1));
  EXPECT_NE(pool.freeSlot(), nullptr) << "a slot to fill while the weight is waited for";
  ASSERT_EQ(pool.front()->value, 3);
  pool.pop();
  EXPECT_TRUE(pool.waitForNone());
}

// Across threads: a push waits until enough weight is consumed, a heavy item
// waits until nothing is in flight, and waitForRoom counts weight held outside.
TEST(OrderedPool, ThePushThatDoesNotFitWaitsForTheConsumer) {
  struct Case {
    const char* name;
    std::vector<std::size_t> before;  // in flight, consumed one by one
    std::size_t weight;               // asked for
    std::size_t popsNeeded;
  };
  const Case cases[] = {
      {"fits once one is consumed", {60, 30}, 50, 1},
      {"fits once both are consumed", {60, 30}, 80, 2},
      {"heavier than the bound: once nothing is in flight", {10, 10, 10}, 500, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderedPool<Item> pool(8, 100);
    for (std::size_t weight : c.before) {
      ASSERT_NE(pool.nextFree(weight), nullptr);
      pool.push(true);
    }
    ASSERT_FALSE(pool.roomFor(c.weight));
    std::atomic<std::size_t> popped{0};
    std::size_t poppedWhenThrough = 0;
    std::thread producer([&] {
      ASSERT_NE(pool.nextFree(c.weight), nullptr);
      poppedWhenThrough = popped.load();
      pool.push(true);
    });
    for (std::size_t i = 0; i < c.before.size(); ++i) {
      ASSERT_NE(pool.front(), nullptr);
      ++popped;  // before the pop: the producer can only pass after it
      pool.pop();
      if (popped == c.popsNeeded) break;
    }
    producer.join();
    EXPECT_GE(poppedWhenThrough, c.popsNeeded);
  }
  OrderedPool<Item> pool(8, 100);
  ASSERT_NE(pool.nextFree(70), nullptr);
  pool.push(true);
  std::atomic<bool> popped{false};
  bool poppedWhenThrough = false;
  std::thread producer([&] {
    EXPECT_TRUE(pool.waitForRoom(40));  // 40 held outside the ring beside its 70
    poppedWhenThrough = popped.load();
  });
  ASSERT_NE(pool.front(), nullptr);
  popped = true;
  pool.pop();
  producer.join();
  EXPECT_TRUE(poppedWhenThrough);
}

// The only worker is held inside an item of another pool: an item of this one
// is then worked by its consumer, on the consumer's lane, rather than waited for.
TEST(OrderedPool, TheConsumerWorksAnItemNoWorkerTook) {
  WorkerPool workers(1);
  Event holding, release;
  OrderedPool<Item> busy(&workers, 2, NoBound, 1, [&](Item&, unsigned) {
    holding.set();
    release.wait();
  });
  ASSERT_NE(busy.nextFree(), nullptr);
  busy.push(false);
  holding.wait();

  std::thread::id workedOn;
  OrderedPool<Item> pool(&workers, 4, NoBound, 1, [&](Item& item, unsigned lane) {
    item.lane = static_cast<int>(lane);
    workedOn = std::this_thread::get_id();
  });
  for (int i = 0; i < 3; ++i) {
    Item* slot = pool.nextFree();
    ASSERT_NE(slot, nullptr);
    slot->value = i;
    pool.push(false);
  }
  for (int i = 0; i < 3; ++i) {
    const Item* item = pool.front();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, i);
    EXPECT_EQ(item->lane, static_cast<int>(pool.lanes())) << "the consumer's lane";
    EXPECT_EQ(workedOn, std::this_thread::get_id());
    pool.pop();
  }
  EXPECT_EQ(pool.ready(), nullptr);
  release.set();
  ASSERT_NE(busy.front(), nullptr);
  busy.pop();
  EXPECT_EQ(workers.started(), 1u);
}

// ready() hands out the front only once it is worked, and never works it.
TEST(OrderedPool, ReadyTakesOnlyWhatIsWorked) {
  OrderedPool<Item> pool(nullptr, 4, NoBound, 0, [](Item& item, unsigned) { item.result = 7; });
  EXPECT_EQ(pool.ready(), nullptr);
  pool.nextFree()->value = 1;
  pool.push(false);
  EXPECT_EQ(pool.ready(), nullptr) << "no worker took it: it waits for front()";
  Item* slot = pool.nextFree();
  slot->value = 2;
  slot->result = 2;
  pool.push(true);
  EXPECT_EQ(pool.ready(), nullptr) << "the front is not worked";
  ASSERT_EQ(pool.front()->result, 7);
  pool.pop();
  const Item* worked = pool.ready();
  ASSERT_NE(worked, nullptr);
  EXPECT_EQ(worked->result, 2);
  pool.pop();
  EXPECT_FALSE(pool.full());
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(pool.freeSlot(), nullptr);
    pool.push(true);
  }
  EXPECT_TRUE(pool.full());
  EXPECT_EQ(pool.freeSlot(), nullptr) << "never a slot still held";
}

TEST(OrderedPool, TheFirstErrorReachesTheConsumerAndTheProducer) {
  constexpr int Failing = 37;
  for (const unsigned threads : {0u, 3u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    WorkerPool workers(threads);
    OrderedPool<Item> pool(&workers, 6, NoBound, 3, [](Item& item, unsigned) {
      if (item.value >= Failing) throw std::runtime_error("item " + std::to_string(item.value));
      item.result = item.value;
    });
    std::exception_ptr producerSaw;
    std::thread producer([&] {
      for (int i = 0; i < 100000; ++i) {
        Item* slot = pool.nextFree();
        if (slot == nullptr) break;
        slot->value = i;
        pool.push(false);
      }
      producerSaw = pool.error();
      pool.close();
    });
    std::vector<int> consumed;
    std::string raised;
    try {
      while (Item* item = pool.front()) {
        consumed.push_back(item->result);
        pool.pop();
      }
    } catch (const std::runtime_error& e) {
      raised = e.what();
    }
    producer.join();
    // The first raised: maybe of a later item, on another worker.
    EXPECT_TRUE(raised.starts_with("item ")) << raised;
    EXPECT_GE(std::stoi(raised.substr(5)), Failing);
    ASSERT_NE(producerSaw, nullptr) << "the producer stopped at the error";
    try {
      std::rethrow_exception(producerSaw);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(raised, e.what()) << "the same error on both sides";
    }
    ASSERT_LE(consumed.size(), static_cast<std::size_t>(Failing));
    for (std::size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], static_cast<int>(i));
  }
}

// Two files' pools on one worker pool of two threads, each fed and drained on
// threads of its own: each keeps its order and its results, and no more than
// the two threads are started.
TEST(OrderedPool, PoolsOfSeveralFilesShareOneWorkerPool) {
  WorkerPool workers(2);
  constexpr int Items = 500;
  struct File {
    std::unique_ptr<OrderedPool<Item>> pool;
    std::vector<Item> consumed;
  };
  File files[2];
  for (File& file : files) {
    file.pool = std::make_unique<OrderedPool<Item>>(&workers, 12, NoBound, 2, [](Item& item, unsigned lane) {
      item.result = unevenResult(item.value);
      item.lane = static_cast<int>(lane);
    });
  }
  std::vector<std::thread> consumers;
  for (File& file : files) consumers.emplace_back([&file] { file.consumed = runThrough(*file.pool, Items, 4); });
  for (std::thread& consumer : consumers) consumer.join();
  for (const File& file : files) {
    ASSERT_EQ(file.consumed.size(), static_cast<std::size_t>(Items));
    for (int i = 0; i < Items; ++i) {
      ASSERT_EQ(file.consumed[static_cast<std::size_t>(i)].value, i);
      ASSERT_EQ(file.consumed[static_cast<std::size_t>(i)].result, unevenResult(i));
    }
  }
  EXPECT_LE(workers.started(), 2u);
}

// With no worker, or a pool of none, nothing is started and the consumer works
// every item, on lane 0.
TEST(OrderedPool, WithNoWorkerTheConsumerWorksEverything) {
  WorkerPool none(0);
  for (WorkerPool* workers : {static_cast<WorkerPool*>(nullptr), &none}) {
    SCOPED_TRACE(workers == nullptr ? "no pool" : "a pool of none");
    OrderedPool<Item> pool(workers, 3, 50, 4, [](Item& item, unsigned lane) {
      item.result = unevenResult(item.value);
      item.lane = static_cast<int>(lane);
    });
    EXPECT_EQ(pool.lanes(), 0u);
    const std::vector<Item> consumed = runThrough(pool, 200, 5);
    ASSERT_EQ(consumed.size(), 200u);
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(consumed[static_cast<std::size_t>(i)].result, unevenResult(i));
      ASSERT_EQ(consumed[static_cast<std::size_t>(i)].lane, i % 5 == 0 ? -1 : 0);
    }
  }
  EXPECT_EQ(none.started(), 0u);
}

// A stop: what no worker has taken is neither worked nor consumed, and the
// producer's next slot is refused.
TEST(OrderedPool, StoppedItWorksNothingMore) {
  WorkerPool workers(1);
  Event holding, release;
  std::atomic<int> worked{0};
  {
    OrderedPool<Item> pool(&workers, 8, NoBound, 1, [&](Item& item, unsigned) {
      if (item.value == 0) {
        holding.set();
        release.wait();
      }
      ++worked;
    });
    for (int i = 0; i < 8; ++i) {
      Item* slot = pool.nextFree();
      ASSERT_NE(slot, nullptr);
      slot->value = i;
      pool.push(false);
    }
    holding.wait();
    pool.stop();
    release.set();
    EXPECT_EQ(pool.front(), nullptr);
    EXPECT_EQ(pool.nextFree(), nullptr);
  }  // waits for the worker inside
  EXPECT_EQ(worked.load(), 1) << "the item the worker held when it came";
}

}  // namespace
}  // namespace quillon
