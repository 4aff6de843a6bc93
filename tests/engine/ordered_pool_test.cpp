// The ordered pool: items come out in the order they went in whatever the
// workers' timing, those the producer worked itself are not worked again, what
// is in flight keeps to its weight bound, the first error of a worker or of the
// consumer reaches the producer, and an abandoned pool ends without working
// what is left.
#include "engine/ordered_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

constexpr std::size_t NoBound = std::numeric_limits<std::size_t>::max();

struct Item {
  int value = 0;
  int result = 0;
  char by = ' ';  // 'w' worker, 'p' producer
};

// Uneven costs: later items often finish before earlier ones.
void unevenWork(Item& item) {
  std::this_thread::sleep_for(std::chrono::microseconds(item.value * 7919 % 13 * 25));
  item.result = item.value * 2;
  item.by = 'w';
}

TEST(OrderedPool, ConsumesInTheProducersOrderWhateverTheWorkers) {
  struct Case {
    unsigned workers;
    std::size_t slots;
    int producerWorksEvery;  // 0: never
  };
  const Case cases[] = {{1, 1, 0}, {2, 10, 0}, {4, 3, 0}, {8, 34, 0}, {3, 14, 3}, {2, 6, 1}};
  constexpr int Items = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.slots) + " slots, every " +
                 std::to_string(c.producerWorksEvery));
    std::vector<Item> consumed;
    std::atomic<int> worked{0};
    OrderedPool<Item> pool(
        c.workers, c.slots, NoBound,
        [&worked] {
          return [&worked](Item& item) {
            unevenWork(item);
            ++worked;
          };
        },
        [&consumed](Item& item) { consumed.push_back(item); });
    int byProducer = 0;
    for (int i = 0; i < Items; ++i) {
      Item* slot = pool.nextFree();
      ASSERT_NE(slot, nullptr);
      slot->value = i;
      const bool own = c.producerWorksEvery > 0 && i % c.producerWorksEvery == 0;
      if (own) {
        slot->result = i * 2;
        slot->by = 'p';
        ++byProducer;
      }
      pool.push(own);
    }
    pool.finish(true);
    ASSERT_EQ(consumed.size(), static_cast<std::size_t>(Items));
    for (int i = 0; i < Items; ++i) {
      ASSERT_EQ(consumed[i].value, i);
      ASSERT_EQ(consumed[i].result, i * 2);
      const bool own = c.producerWorksEvery > 0 && i % c.producerWorksEvery == 0;
      ASSERT_EQ(consumed[i].by, own ? 'p' : 'w') << "item " << i;
    }
    EXPECT_EQ(worked.load(), Items - byProducer);
  }
}

// A slow consumer: the producer waits for room rather than filling the ring;
// an item heavier than the bound passes alone.
TEST(OrderedPool, WhatIsInFlightKeepsToTheWeightBound) {
  constexpr std::size_t Bound = 100;
  const std::size_t weights[] = {1, 50, 3, 120, 7, 60, 0, 99};
  std::atomic<std::size_t> consumedWeight{0};
  std::vector<int> consumed;
  OrderedPool<Item> pool(
      2, 32, Bound, [] { return [](Item&) {}; },
      [&](Item& item) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        consumed.push_back(item.value);
        consumedWeight += static_cast<std::size_t>(item.result);
      });
  std::size_t pushedWeight = 0;
  for (int i = 0; i < 200; ++i) {
    Item* slot = pool.nextFree();
    ASSERT_NE(slot, nullptr);
    const std::size_t weight = weights[i % std::size(weights)];
    slot->value = i;
    slot->result = static_cast<int>(weight);
    pool.push(false, weight);
    pushedWeight += weight;
    const std::size_t inFlight = pushedWeight - consumedWeight;
    ASSERT_LE(inFlight, std::max(Bound, weight)) << "item " << i;
  }
  pool.finish(true);
  ASSERT_EQ(consumed.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(consumed[i], i);
}

TEST(OrderedPool, TheFirstErrorOfAWorkerOrOfTheConsumerReachesTheProducer) {
  constexpr int Failing = 37;
  constexpr std::size_t Slots = 6;
  for (const bool inConsumer : {false, true}) {
    SCOPED_TRACE(inConsumer ? "consumer" : "worker");
    std::vector<int> consumed;
    OrderedPool<Item> pool(
        3, Slots, NoBound,
        [inConsumer] {
          return [inConsumer](Item& item) {
            unevenWork(item);
            if (!inConsumer && item.value >= Failing) throw std::runtime_error("item " + std::to_string(item.value));
          };
        },
        [&consumed, inConsumer](Item& item) {
          if (inConsumer && item.value == Failing) throw std::runtime_error("item " + std::to_string(item.value));
          consumed.push_back(item.value);
        });
    int produced = 0;
    for (; produced < 100000; ++produced) {
      Item* slot = pool.nextFree();
      if (slot == nullptr) break;
      slot->value = produced;
      pool.push(false);
    }
    EXPECT_LE(produced, Failing + static_cast<int>(Slots) + 1) << "the producer is stopped within a ring";
    try {
      pool.finish(produced == 100000);
      ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
      // A worker's errors: the first one raised, maybe of a later item on another worker.
      if (inConsumer) {
        EXPECT_STREQ(e.what(), "item 37");
      } else {
        EXPECT_EQ(std::string(e.what()).rfind("item ", 0), 0u) << e.what();
      }
    }
    ASSERT_LE(consumed.size(), static_cast<std::size_t>(Failing));
    for (std::size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], static_cast<int>(i));
  }
}

// A stop: what is queued is neither worked nor consumed, and the end is at once.
TEST(OrderedPool, AbandonedItEndsWithoutWorkingWhatIsLeft) {
  std::atomic<int> worked{0}, consumed{0};
  OrderedPool<Item> pool(
      2, 8, NoBound,
      [&worked] {
        return [&worked](Item&) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          ++worked;
        };
      },
      [&consumed](Item&) { ++consumed; });
  for (int i = 0; i < 8; ++i) {
    Item* slot = pool.nextFree();
    ASSERT_NE(slot, nullptr);
    pool.push(false);
  }
  const auto start = std::chrono::steady_clock::now();
  pool.abandon();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_LE(worked.load(), 2);  // those on a worker when it came
  EXPECT_LE(consumed.load(), 2);
  EXPECT_EQ(pool.nextFree(), nullptr);
}

}  // namespace
}  // namespace quillon
