// The hand-over between pipeline stages: order, the bound in slots and in
// weight, the producer's end and the consumer's error.
#include "engine/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Runs `action` on a thread of its own; done() tells whether it has returned.
class Background {
 public:
  template <typename F>
  explicit Background(F action) : thread_([this, action] {
      action();
      done_ = true;
    }) {}
  ~Background() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_; }
  // True when the action is still waiting after a while: a wait that should hold does.
  bool stillWaiting() const {
    std::this_thread::sleep_for(50ms);
    return !done_;
  }
  void join() { thread_.join(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

void push(BoundedQueue<int>& queue, int value, std::size_t weight = 0) {
  int* slot = queue.nextFree(weight);
  ASSERT_NE(slot, nullptr);
  *slot = value;
  queue.push();
}

TEST(BoundedQueue, ItemsArriveInOrderAcrossThreadsThenTheEnd) {
  BoundedQueue<int> queue(3);
  std::thread producer([&] {
    for (int i = 0; i < 10000; ++i) push(queue, i);
    queue.close();
  });
  std::vector<int> seen;
  while (const int* item = queue.front()) {
    seen.push_back(*item);
    queue.pop();
  }
  producer.join();
  ASSERT_EQ(seen.size(), 10000u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(queue.front(), nullptr);  // the end stays the end
}

TEST(BoundedQueue, SlotsKeepTheirStorageFromRoundToRound) {
  BoundedQueue<std::vector<int>> queue(2);
  for (int round = 0; round < 3; ++round) {
    for (int slot = 0; slot < 2; ++slot) {
      std::vector<int>* item = queue.nextFree();
      if (round > 0) {
        EXPECT_GE(item->capacity(), 1000u) << "round " << round;  // as the consumer left it
      }
      item->assign(1000, round);
      queue.push();
    }
    for (int slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(queue.front()->front(), round);
      queue.front()->clear();
      queue.pop();
    }
  }
}

TEST(BoundedQueue, ProducerWaitsForAFreeSlot) {
  BoundedQueue<int> queue(2);
  push(queue, 1);
  push(queue, 2);
  Background third([&] { push(queue, 3); });
  EXPECT_TRUE(third.stillWaiting());
  EXPECT_EQ(*queue.front(), 1);  // the consumer holding the front keeps its slot taken
  EXPECT_TRUE(third.stillWaiting());
  queue.pop();
  third.join();
  EXPECT_EQ(*queue.front(), 2);
  queue.pop();
  EXPECT_EQ(*queue.front(), 3);
}

// The weight queued, less what the consumer gave back, and the weight asked for
// must fit the bound, unless nothing is held: an item heavier than the bound
// passes alone.
TEST(BoundedQueue, ProducerWaitsForRoomInWeight) {
  BoundedQueue<int> queue(8, 100);
  push(queue, 1, 60);
  Background second([&] { push(queue, 2, 50); });
  EXPECT_TRUE(second.stillWaiting());
  queue.front();
  queue.giveBack(5);  // 55 + 50 is still too much
  EXPECT_TRUE(second.stillWaiting());
  queue.giveBack(5);
  second.join();
  queue.pop();
  queue.front();
  queue.pop();
  push(queue, 3, 1000);  // nothing held: passes at once
  Background fourth([&] { push(queue, 4, 1); });
  EXPECT_TRUE(fourth.stillWaiting());
  queue.front();
  queue.pop();
  fourth.join();
}

// Another thread may give back weight of any item queued, not only the front
// one's (a decoder, of the scan it decoded); what it gives back stays given
// when the item is popped.
TEST(BoundedQueue, WeightOfAnItemBehindTheFrontIsGivenBack) {
  BoundedQueue<int> queue(8, 100);
  push(queue, 1, 30);
  push(queue, 2, 60);
  Background third([&] { push(queue, 3, 20); });
  EXPECT_TRUE(third.stillWaiting());
  const int* behind = queue.afterFront();
  ASSERT_NE(behind, nullptr);
  std::thread([&] { queue.giveBack(*behind, 15); }).join();  // 30 + 45 + 20 fit
  third.join();
  for (int value : {1, 2}) {
    ASSERT_EQ(*queue.front(), value);
    queue.pop();  // the second frees 45, not 60: 20 are left
  }
  EXPECT_TRUE(queue.waitForRoom(80));
  Background waiting([&] { queue.waitForRoom(81); });
  EXPECT_TRUE(waiting.stillWaiting());
  queue.front();
  queue.pop();
  waiting.join();
}

TEST(BoundedQueue, RoomCountsWeightHeldOutsideTheQueue) {
  BoundedQueue<int> queue(8, 100);
  EXPECT_TRUE(queue.waitForRoom(1000));  // an empty queue never holds the producer
  push(queue, 1, 40);
  EXPECT_TRUE(queue.waitForRoom(60));
  bool room = false;
  Background waiting([&] { room = queue.waitForRoom(70); });
  EXPECT_TRUE(waiting.stillWaiting());
  queue.front();
  queue.giveBack(10);
  waiting.join();
  EXPECT_TRUE(room);
}

// An item weighed only once filled (a scan's peaks are known once read) counts
// from its push on, and heavier than the bound it holds the producer until the
// consumer has popped it.
TEST(BoundedQueue, WeightGivenAtThePushCountsUntilThePop) {
  BoundedQueue<int> queue(8, 100);
  *queue.nextFree() = 1;
  queue.push(1000);
  EXPECT_EQ(*queue.front(), 1);  // heavier than the bound, alone: it passes
  bool room = false;
  Background next([&] { room = queue.waitForRoom(1); });
  EXPECT_TRUE(next.stillWaiting());  // the consumer holds it
  queue.pop();
  next.join();
  EXPECT_TRUE(room);
  *queue.nextFree() = 2;
  queue.push(40);
  *queue.nextFree() = 3;
  queue.push(40);
  Background third([&] { room = queue.waitForRoom(40); });
  EXPECT_TRUE(third.stillWaiting());  // 80 queued: another 40 would pass the bound
  queue.front();
  queue.pop();
  third.join();
  EXPECT_TRUE(room);
}

TEST(BoundedQueue, CloseEndsTheWalkAfterWhatIsQueued) {
  BoundedQueue<int> closed(4);
  push(closed, 1);
  push(closed, 2);
  closed.close();
  EXPECT_EQ(*closed.front(), 1);
  closed.pop();
  EXPECT_EQ(*closed.front(), 2);
  closed.pop();
  EXPECT_EQ(closed.front(), nullptr);

  BoundedQueue<int> waitingConsumer(4);
  static const int Unset = 0;
  const int* end = &Unset;
  Background consumer([&] { end = waitingConsumer.front(); });
  EXPECT_TRUE(consumer.stillWaiting());
  waitingConsumer.close();
  consumer.join();
  EXPECT_EQ(end, nullptr);
}

TEST(BoundedQueue, ConsumersErrorReachesTheWaitingProducer) {
  BoundedQueue<int> queue(1, 10);
  push(queue, 1, 10);
  static int unset = 0;
  int* slot = &unset;
  Background producer([&] { slot = queue.nextFree(5); });
  EXPECT_TRUE(producer.stillWaiting());
  EXPECT_EQ(queue.error(), nullptr);
  queue.stop(std::make_exception_ptr(std::runtime_error("Cannot write run.ms2: No space left on device")));
  producer.join();
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(queue.nextFree(), nullptr);  // and every later wait returns at once
  EXPECT_FALSE(queue.waitForRoom(1000));
  ASSERT_NE(queue.error(), nullptr);
  try {
    std::rethrow_exception(queue.error());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot write run.ms2: No space left on device");
  }
  BoundedQueue<int> abandoned(1);
  push(abandoned, 1);
  abandoned.stop();  // a consumer that leaves without an error frees the producer too
  EXPECT_EQ(abandoned.nextFree(), nullptr);
  EXPECT_EQ(abandoned.error(), nullptr);
}

}  // namespace
}  // namespace quillon
