#include "vfsys/LsPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// A level's nice value is reached from any starting value, except that a process without the
// privilege cannot go below the value it started with (a suite run under `nice`): then the thread
// keeps that value.
bool EndsAt(int seen, int levelNice, int inherited) {
  return seen == levelNice || (levelNice < inherited && seen == inherited);
}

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
    if (c.m_ExpectedNice < 0)
      EXPECT_EQ(seen, inherited) << "rule " << c.m_Rule << " level " << c.m_Level;
    else
      EXPECT_TRUE(EndsAt(seen, c.m_ExpectedNice, inherited))
          << "rule " << c.m_Rule << " level " << c.m_Level << ": nice " << seen << ", started at " << inherited;
  }
}

}  // namespace
