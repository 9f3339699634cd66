#include "vfsys/LsPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// Each case runs on a fresh thread, so the test thread's priority is never touched.
TEST(LsPriority, OnlyTheAlwaysRuleLowersTheWorker) {
  struct {
    int m_Rule;
    int m_Level;
    int m_ExpectedNice;
  } cases[] = {{1, CLsPriority::BelowNormal, 5}, {1, CLsPriority::Lowest, 10}, {0, CLsPriority::Lowest, -1},
               {2, CLsPriority::Lowest, -1}};  // -1: left as the thread started
  const int inherited = OwnNice();
  for (const auto& c : cases) {
    int seen = -100;
    std::thread worker([&] {
      CLsPriority(c.m_Rule).Set(c.m_Level);
      seen = OwnNice();
    });
    worker.join();
    EXPECT_EQ(seen, c.m_ExpectedNice < 0 ? inherited : c.m_ExpectedNice) << "rule " << c.m_Rule << " level " << c.m_Level;
  }
}

}  // namespace
