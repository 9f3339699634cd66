/*
 * Checks CRwLock's rules from real threads: repeated exclusive acquires on one thread nest and
 * need as many releases, a writer may also take the lock shared, and a lone reader may upgrade to
 * exclusive. A writer waits for every reader, but new readers are not held back by a waiting
 * writer. Slots, counted by SlotCount, are limited to MAX_SLOTS: one thread too many gets
 * std::runtime_error, and threads hand their slots back. CProbe runs each contending acquire on
 * its own thread, so a block shows as a timeout instead of a hung test.
 */
#include "host/RwLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Starts `work` on its own thread and reports whether it finished within a short grace period;
// a blocked acquire shows as "not yet".
class CProbe {
 public:
  // std::launch::async forces a separate thread. The future returned by std::async waits for the
  // work in its destructor, so every probe must be unblocked before it goes out of scope, or the
  // test hangs there.
  explicit CProbe(std::function<void()> work) : m_Future(std::async(std::launch::async, std::move(work))) {}
  // The two seconds leave room for a loaded machine. IsStillBlocked only proves the work had not
  // finished within 200ms.
  bool FinishesSoon() { return m_Future.wait_for(2s) == std::future_status::ready; }
  bool IsStillBlocked() { return m_Future.wait_for(200ms) == std::future_status::timeout; }

 private:
  std::future<void> m_Future;
};

TEST(RwLock, ExclusiveTwiceNeedsTwoReleasesBeforeAReaderProceeds) {
  CRwLock lock("test");
  lock.Acquire(CRwLock::Exclusive);
  lock.Acquire(CRwLock::Exclusive);
  EXPECT_EQ(lock.WriterDepth(), 2);
  CProbe reader([&] {
    CRwLockHolder hold(lock, CRwLock::Shared);
  });
  lock.Release(CRwLock::Exclusive);
  // Depth is now 1, so the lock is still held exclusively and the reader stays queued.
  EXPECT_TRUE(reader.IsStillBlocked());
  lock.Release(CRwLock::Exclusive);
  EXPECT_TRUE(reader.FinishesSoon());
  EXPECT_EQ(lock.WriterDepth(), 0);
}

// Both holders belong to one thread and are destroyed in reverse order: shared first, then
// exclusive.
TEST(RwLock, WriterMayTakeItSharedWithoutBlocking) {
  CRwLock lock("test");
  CProbe writer([&] {
    CRwLockHolder exclusive(lock, CRwLock::Exclusive);
    CRwLockHolder shared(lock, CRwLock::Shared);
  });
  EXPECT_TRUE(writer.FinishesSoon());
  // A second thread can take it exclusively only if both of the writer's releases fully freed the
  // lock.
  CProbe other([&] { CRwLockHolder exclusive(lock, CRwLock::Exclusive); });
  EXPECT_TRUE(other.FinishesSoon()) << "the lock is free again";
}

TEST(RwLock, WriterWaitsForEveryReader) {
  CRwLock lock("test");
  std::promise<void> firstRelease, secondRelease;
  std::atomic<int> holding{0};
  auto reader = [&](std::future<void> release) {
    CRwLockHolder hold(lock, CRwLock::Shared);
    ++holding;
    release.wait();
  };
  std::thread first(reader, firstRelease.get_future());
  std::thread second(reader, secondRelease.get_future());
  while (holding < 2) std::this_thread::yield();
  CProbe writer([&] { CRwLockHolder hold(lock, CRwLock::Exclusive); });
  firstRelease.set_value();
  first.join();
  EXPECT_TRUE(writer.IsStillBlocked()) << "the second reader still holds it";
  secondRelease.set_value();
  second.join();
  EXPECT_TRUE(writer.FinishesSoon());
}

// The owner takes the lock shared and then exclusive on the same thread, with no other reader
// present.
TEST(RwLock, LoneReaderUpgradesAndLaterReaderWaitsForTheWriter) {
  CRwLock lock("test");
  std::promise<void> upgraded, release;
  std::thread owner([&] {
    CRwLockHolder shared(lock, CRwLock::Shared);
    CRwLockHolder exclusive(lock, CRwLock::Exclusive);
    upgraded.set_value();
    release.get_future().wait();
  });
  upgraded.get_future().wait();
  // The owner now holds the lock exclusively, so even a shared request must wait.
  CProbe reader([&] { CRwLockHolder hold(lock, CRwLock::Shared); });
  EXPECT_TRUE(reader.IsStillBlocked());
  release.set_value();
  owner.join();
  EXPECT_TRUE(reader.FinishesSoon());
  // The slots of the owner thread and the probe are returned once both have released.
  EXPECT_EQ(lock.SlotCount(), 0);
}

TEST(RwLock, ReadersAreNotHeldBackByAWaitingWriter) {
  CRwLock lock("test");
  std::promise<void> release;
  std::atomic<bool> holding{false};
  std::thread first([&] {
    CRwLockHolder hold(lock, CRwLock::Shared);
    holding = true;
    release.get_future().wait();
  });
  while (!holding) std::this_thread::yield();
  CProbe writer([&] { CRwLockHolder hold(lock, CRwLock::Exclusive); });
  EXPECT_TRUE(writer.IsStillBlocked());
  // The writer is still waiting, yet a new shared request is granted at once.
  CProbe lateReader([&] { CRwLockHolder hold(lock, CRwLock::Shared); });
  EXPECT_TRUE(lateReader.FinishesSoon());
  release.set_value();
  first.join();
  EXPECT_TRUE(writer.FinishesSoon());
}

TEST(RwLock, RefusesASixtyFourthThreadInsteadOfOverrunning) {
  CRwLock lock("test");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> holding{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < CRwLock::MAX_SLOTS; ++i)
    readers.emplace_back([&] {
      CRwLockHolder hold(lock, CRwLock::Shared);
      ++holding;
      released.wait();
    });
  while (holding < CRwLock::MAX_SLOTS) std::this_thread::yield();
  // Every slot is taken by a live reader, so the extra thread's acquire throws instead of waiting
  // or writing past the table.
  std::thread extra([&] { EXPECT_THROW(lock.Acquire(CRwLock::Shared), std::runtime_error); });
  extra.join();
  release.set_value();
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(lock.SlotCount(), 0);
}

TEST(RwLock, ThreadsThatTakeItExclusivelyGiveTheirSlotsBack) {
  // Short-lived threads come and go for the life of the process; more of them than the table has
  // slots must still be served.
  CRwLock lock("test");
  const int threads = CRwLock::MAX_SLOTS + 10;
  // Each worker is joined before the next starts, so only one thread holds the lock at a time. All
  // MAX_SLOTS + 10 are granted only if each thread's slot is freed on release.
  for (int i = 0; i < threads; ++i) {
    bool nestedShared = i % 10 == 9;  // a few also read inside their write
    bool granted = false;
    std::thread worker([&] {
      try {
        CRwLockHolder exclusive(lock, CRwLock::Exclusive);
        // This shared holder lives only for the if statement and is released at once, inside the
        // exclusive hold.
        if (nestedShared) CRwLockHolder shared(lock, CRwLock::Shared);
        // granted stays false if either acquire throws. The catch keeps the throw inside the
        // thread, so ASSERT_TRUE reports which thread index was refused.
        granted = true;
      } catch (const std::runtime_error&) {
      }
    });
    worker.join();
    ASSERT_TRUE(granted) << "thread " << i;
  }
  EXPECT_EQ(lock.SlotCount(), 0);
  EXPECT_EQ(lock.WriterDepth(), 0);
}

}  // namespace
