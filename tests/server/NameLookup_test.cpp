// CNameLookup with its real worker threads and a real reactor: results come back on the thread
// that runs the reactor with their session's handle, a cancelled request is never reported, and
// destruction waits for the workers. Look-ups stay on this host: 127.0.0.1 is answered from the
// hosts file, and a text that is no address fails before any query.
#include "server/NameLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int WSAHOST_NOT_FOUND_NUMBER = 11001;

class NameLookupTest : public ::testing::Test {
 protected:
  struct SDone {
    uint32_t m_Request;
    uint32_t m_Handle;
    std::string m_Name;
    int m_Error;
    std::thread::id m_Thread;
  };

  CNameLookup::DoneCallback Recorder() {
    return [this](uint32_t request, uint32_t handle, const std::string& name, int error) {
      m_Done.push_back({request, handle, name, error, std::this_thread::get_id()});
    };
  }
  // Runs rounds until `count` results came, or ten seconds passed.
  bool RunUntil(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_Done.size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      m_Reactor.RunOnce(50);
    }
    return true;
  }
  void RunIdle() {
    for (int i = 0; i < 5; ++i) m_Reactor.RunOnce(20);
  }

  CReactor m_Reactor;
  std::vector<SDone> m_Done;
};

TEST_F(NameLookupTest, ResultsReturnOnTheReactorThreadWithTheirHandles) {
  CNameLookup lookup(m_Reactor, Recorder(), 3);
  std::map<uint32_t, uint32_t> handleOf;
  for (uint32_t handle = 1; handle <= 20; ++handle) {
    uint32_t request = lookup.Start(handle, handle % 2 ? "127.0.0.1" : "no.such.address");
    ASSERT_NE(request, 0u);
    EXPECT_TRUE(handleOf.emplace(request, handle).second) << "request ids are unique";
  }
  EXPECT_EQ(lookup.Outstanding(), 20u);
  ASSERT_TRUE(RunUntil(20));
  RunIdle();
  ASSERT_EQ(m_Done.size(), 20u);
  for (const SDone& done : m_Done) {
    EXPECT_EQ(done.m_Thread, std::this_thread::get_id());
    ASSERT_EQ(handleOf.count(done.m_Request), 1u);
    EXPECT_EQ(done.m_Handle, handleOf[done.m_Request]);
    if (done.m_Handle % 2) {
      EXPECT_EQ(done.m_Error, 0) << done.m_Handle;
      EXPECT_FALSE(done.m_Name.empty()) << done.m_Handle;
    } else {
      EXPECT_EQ(done.m_Error, WSAHOST_NOT_FOUND_NUMBER) << done.m_Handle;
      EXPECT_EQ(done.m_Name, "") << done.m_Handle;
    }
  }
  EXPECT_EQ(lookup.Outstanding(), 0u);
}

// Sessions that leave cancel their look-up while workers may be on it or may not have taken it
// yet; either way nothing comes back for it, and everything else still does.
TEST_F(NameLookupTest, CancelledRequestsAreNeverReported) {
  CNameLookup lookup(m_Reactor, Recorder(), 2);
  std::set<uint32_t> cancelled;
  std::set<uint32_t> kept;
  for (uint32_t handle = 1; handle <= 40; ++handle) {
    uint32_t request = lookup.Start(handle, "127.0.0.1");
    ASSERT_NE(request, 0u);
    if (handle % 2 == 0) {
      lookup.Cancel(request);
      cancelled.insert(request);
    } else {
      kept.insert(request);
    }
  }
  ASSERT_TRUE(RunUntil(kept.size()));
  RunIdle();
  std::set<uint32_t> reported;
  for (const SDone& done : m_Done) reported.insert(done.m_Request);
  EXPECT_EQ(reported, kept);
  EXPECT_EQ(m_Done.size(), kept.size());
  EXPECT_EQ(lookup.Outstanding(), 0u);
}

TEST_F(NameLookupTest, DestroyedWithLookupsInFlightWaitsForItsWorkersAndReportsNothing) {
  {
    CNameLookup lookup(m_Reactor, Recorder(), 4);
    for (uint32_t handle = 1; handle <= 50; ++handle) ASSERT_NE(lookup.Start(handle, "127.0.0.1"), 0u);
  }
  RunIdle();
  EXPECT_TRUE(m_Done.empty());
}

}  // namespace
