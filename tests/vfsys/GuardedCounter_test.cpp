#include "vfsys/GuardedCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(GuardedCounter, OperationsReturnTheValuesTheirCallersTest) {
  GuardedCounter c(5);
  EXPECT_EQ(++c, 6);
  EXPECT_EQ(c++, 6);
  EXPECT_EQ(c.Get(), 7);
  EXPECT_EQ(c |= 8, 15);
  EXPECT_EQ(c += 100, 115);
  EXPECT_EQ(c -= 100, 15);
  EXPECT_EQ(c &= 6, 6);
  EXPECT_TRUE(c == 6);
  EXPECT_FALSE(c != 6);
  EXPECT_TRUE(c != 7);
  EXPECT_EQ(--c, 5);
  GuardedCounter other(42);
  c = other;
  EXPECT_EQ(c.Get(), 42);
  EXPECT_EQ(c = 0L, 0);
  EXPECT_TRUE(c.IsZero());
}

// Workers raise and lower their load from their own threads while the main thread reads it: no
// change may be lost, and a recursive request's +100/-100 must balance.
TEST(GuardedCounter, ConcurrentChangesAreNeverLost) {
  GuardedCounter load;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&load] {
      for (int i = 0; i < 20000; ++i) {
        ++load;
        load += 100;
        load -= 100;
      }
      for (int i = 0; i < 10000; ++i) --load;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(load.Get(), 4 * 10000);
}

}  // namespace
