/*
 * Tests a bounded queue between a producer thread and a consumer: the order of batches, the
 * passing on of a failure, and giving up early.
 */
#include "base/hand_off.h"

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace mbx {
namespace {

using Batch = std::vector<int>;

TEST(HandOffTest, EveryBatchArrivesInOrderThroughASmallQueue) {
  HandOff<Batch> handOff(2);  // far fewer places than batches: the producer waits for the consumer
  // Declared after handOff, so the jthread joins in its destructor before the queue is destroyed.
  std::jthread producer([&] {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(handOff.Push({i, i + 1}));
    handOff.Finish();
  });
  std::vector<int> firsts;
  while (auto batch = handOff.Pop()) {
    ASSERT_EQ(batch->size(), 2U);
    firsts.push_back(batch->front());
  }
  ASSERT_EQ(firsts.size(), 1000U);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(firsts[static_cast<std::size_t>(i)], i);
}

TEST(HandOffTest, TheProducersFailureComesAfterTheBatchesItMade) {
  HandOff<Batch> handOff(4);
  std::jthread producer([&] {
    handOff.Push({1});
    handOff.Push({2});
    handOff.Finish(std::make_exception_ptr(std::runtime_error("unreadable entity")));
  });
  // Even if the failure is already recorded by now, the queued batches come out first.
  EXPECT_EQ(handOff.Pop(), Batch{1});
  EXPECT_EQ(handOff.Pop(), Batch{2});
  EXPECT_THROW(handOff.Pop(), std::runtime_error);
}

TEST(HandOffTest, AbandoningReleasesAProducerThatWaitsForRoom) {
  HandOff<Batch> handOff(1);
  // Written by the producer alone and read after join(), so it needs no atomic.
  int refused = 0;
  std::jthread producer([&] {
    for (int i = 0; i < 100; ++i) {
      if (!handOff.Push({i})) ++refused;
    }
    handOff.Finish();
  });
  EXPECT_EQ(handOff.Pop(), Batch{0});
  handOff.Abandon();
  producer.join();  // would hang if the full queue kept the producer waiting
  // The number refused depends on how far the producer got before Abandon(), so the test asks only
  // for more than none.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace mbx
