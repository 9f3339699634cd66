// CReactor: the order of one round, stale events, timers, signals, messages, stopping.
#include "platform/Reactor.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace {

// Runs rounds until the condition holds or three seconds have passed.
bool RunUntil(CReactor& reactor, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    reactor.RunOnce(10);
  }
  return true;
}

// A connected pair of local stream sockets, closed at the end of the test.
struct SPair {
  CFd m_A;
  CFd m_B;
  SPair() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    m_A.Reset(fds[0]);
    m_B.Reset(fds[1]);
  }
  // Makes m_A readable.
  void Feed() { EXPECT_EQ(::write(m_B.Get(), "x", 1), 1); }
};

class CCallHandler : public IReadyHandler {
 public:
  std::function<void()> m_Action;
  int m_Calls = 0;
  void OnReady(bool, bool, bool, bool) override {
    ++m_Calls;
    if (m_Action) m_Action();
  }
};

TEST(Reactor, OneRoundDispatchesDescriptorsThenMessagesThenDeferredWork) {
  CReactor reactor;
  std::vector<std::string> order;
  SPair pair;
  CCallHandler handler;
  handler.m_Action = [&] {
    order.push_back("ready");
    reactor.Defer([&] { order.push_back("deferred"); });
  };
  reactor.SetMessageHandler([&](SMessage&) { order.push_back("message"); });
  ASSERT_TRUE(reactor.Watch(pair.m_A.Get(), &handler, true, false));
  pair.Feed();
  reactor.Queue().Post(SMessage{});

  reactor.RunOnce(1000);
  EXPECT_EQ(order, (std::vector<std::string>{"ready", "message", "deferred"}));
}

// Two ready descriptors whose handlers each unwatch the other: whichever runs first, the second
// must not be called in that round, also when its number is watched again for a new descriptor.
TEST(Reactor, HandlerUnwatchedEarlierInTheRoundGetsNoCallback) {
  for (bool rewatch : {false, true}) {
    SCOPED_TRACE(rewatch ? "number watched again" : "unwatched");
    CReactor reactor;
    SPair first, second, replacement;
    CCallHandler handlers[2];
    CCallHandler newcomer;
    int fds[2] = {first.m_A.Get(), second.m_A.Get()};
    for (int i = 0; i < 2; ++i) {
      handlers[i].m_Action = [&, i] {
        const int other = fds[1 - i];
        reactor.Unwatch(other);
        if (!rewatch) return;
        // A fresh, idle descriptor on the same number, as a closed-and-reused socket would get.
        ASSERT_EQ(::dup2(replacement.m_A.Get(), other), other);
        ASSERT_TRUE(reactor.Watch(other, &newcomer, true, false));
      };
      ASSERT_TRUE(reactor.Watch(fds[i], &handlers[i], true, false));
    }
    first.Feed();
    second.Feed();

    reactor.RunOnce(1000);
    EXPECT_EQ(handlers[0].m_Calls + handlers[1].m_Calls, 1);
    EXPECT_EQ(newcomer.m_Calls, 0);
  }
}

TEST(Reactor, PeriodicTimerFiresRepeatedlyUntilRemoved) {
  CReactor reactor;
  int ticks = 0;
  const int id = reactor.AddTimer(5, [&] { ++ticks; });
  ASSERT_GT(id, 0);
  ASSERT_TRUE(RunUntil(reactor, [&] { return ticks >= 3; }));

  reactor.RemoveTimer(id);
  const int seen = ticks;
  for (int i = 0; i < 3; ++i) reactor.RunOnce(15);
  EXPECT_EQ(ticks, seen);
  EXPECT_EQ(reactor.AddTimer(0, [] {}), 0);
}

// Timers are deadlines of the loop itself: a round that would wait for ever ends when the earliest
// one is due, and a timer that fell behind fires once, not once per missed period.
TEST(Reactor, TimerEndsAnEndlessWaitAndSkipsMissedPeriods) {
  CReactor reactor;
  int early = 0, late = 0;
  reactor.AddTimer(20, [&] { ++early; });
  reactor.AddTimer(60000, [&] { ++late; });
  reactor.RunOnce(-1);
  EXPECT_EQ(early, 1);
  EXPECT_EQ(late, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // five periods pass unserved
  reactor.RunOnce(0);
  EXPECT_EQ(early, 2);
}

TEST(Reactor, TimerCallbackMayRemoveItsOwnTimer) {
  CReactor reactor;
  int ticks = 0;
  int id = 0;
  id = reactor.AddTimer(2, [&] {
    reactor.RemoveTimer(id);
    ++ticks;  // the callback still runs after its timer is gone
  });
  ASSERT_GT(id, 0);
  ASSERT_TRUE(RunUntil(reactor, [&] { return ticks == 1; }));
  for (int i = 0; i < 3; ++i) reactor.RunOnce(10);
  EXPECT_EQ(ticks, 1);
}

// Restores the test thread's signal mask, so a blocked signal does not leak into later tests.
class ReactorSignals : public ::testing::Test {
 protected:
  void SetUp() override { pthread_sigmask(SIG_SETMASK, nullptr, &m_SavedMask); }
  void TearDown() override { pthread_sigmask(SIG_SETMASK, &m_SavedMask, nullptr); }
  sigset_t m_SavedMask;
};

TEST_F(ReactorSignals, RaisedSignalReachesTheHandlerOnTheLoop) {
  CReactor reactor;
  std::vector<int> received;
  ASSERT_TRUE(reactor.WatchSignals({SIGUSR1}, [&](int signo) { received.push_back(signo); }));
  ASSERT_EQ(::raise(SIGUSR1), 0);  // blocked now: it waits for the signalfd instead of killing us
  ASSERT_TRUE(RunUntil(reactor, [&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<int>{SIGUSR1});
}

TEST(Reactor, MessagesFromAnotherThreadArriveInOrderOnTheLoopThread) {
  CReactor reactor;
  constexpr uint64_t kCount = 500;
  std::vector<uint64_t> received;
  bool allOnLoop = true;
  const uint64_t loopThread = platform::CurrentThreadId();
  reactor.SetMessageHandler([&](SMessage& msg) {
    received.push_back(msg.m_WParam);
    allOnLoop = allOnLoop && platform::CurrentThreadId() == loopThread && CReactor::Current() == &reactor;
  });
  EXPECT_EQ(CReactor::Current(), nullptr);

  std::thread poster([&] {
    for (uint64_t n = 0; n < kCount; ++n) {
      SMessage msg;
      msg.m_WParam = n;
      reactor.Queue().Post(std::move(msg));
    }
  });
  const bool done = RunUntil(reactor, [&] { return received.size() == kCount; });
  poster.join();
  ASSERT_TRUE(done) << received.size() << " of " << kCount;
  for (uint64_t n = 0; n < kCount; ++n) ASSERT_EQ(received[n], n);
  EXPECT_TRUE(allOnLoop);
  EXPECT_EQ(CReactor::Current(), nullptr);
}

TEST(Reactor, StopFromAnotherThreadEndsRun) {
  CReactor reactor;
  std::atomic<bool> running{false};
  bool timedOut = false;
  reactor.SetMessageHandler([&](SMessage&) { running = true; });
  // A safety net only: if Stop failed to wake the loop, this ends Run and fails the test.
  reactor.AddTimer(3000, [&] {
    timedOut = true;
    reactor.Stop();
  });
  std::thread stopper([&] {
    reactor.Queue().Post(SMessage{});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!running && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    reactor.Stop();
  });
  reactor.Run();
  stopper.join();
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(reactor.IsStopped());
}

}  // namespace
