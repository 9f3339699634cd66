// CMessageQueue: order across threads, the wake descriptor, waiting with a time limit.
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// A zero timeout makes poll report the descriptor's current state without waiting.
bool IsReadable(int fd) {
  pollfd item{fd, POLLIN, 0};
  return ::poll(&item, 1, 0) == 1 && (item.revents & POLLIN) != 0;
}

// The id and WParam carry a sender number and a sequence number, which the order checks compare.
SMessage Numbered(unsigned id, uint64_t n) {
  SMessage msg;
  msg.m_Id = id;
  msg.m_WParam = n;
  return msg;
}

TEST(MessageQueue, WakeDescriptorIsReadableExactlyWhileMessagesWait) {
  CMessageQueue queue;
  ASSERT_GE(queue.WakeFd(), 0);
  EXPECT_FALSE(IsReadable(queue.WakeFd()));

  queue.Post(Numbered(1, 0));
  queue.Post(Numbered(2, 0));
  // Two posts make the descriptor readable once. The checks below show that readiness follows
  // whether any message waits, not how many posts came.
  EXPECT_TRUE(IsReadable(queue.WakeFd()));

  SMessage out;
  ASSERT_TRUE(queue.TryGet(out));
  EXPECT_EQ(out.m_Id, 1u);
  EXPECT_TRUE(IsReadable(queue.WakeFd())) << "one message still waits";

  // A time limit of 0 still returns a message that is already waiting.
  ASSERT_TRUE(queue.Get(out, 0));
  EXPECT_EQ(out.m_Id, 2u);
  EXPECT_FALSE(IsReadable(queue.WakeFd())) << "the queue ran empty";
  EXPECT_FALSE(queue.TryGet(out));

  queue.Post(Numbered(3, 0));
  EXPECT_TRUE(IsReadable(queue.WakeFd())) << "raised again after running empty";
}

TEST(MessageQueue, KeepsEachPostersOrderAndPayloadAcrossThreads) {
  CMessageQueue queue;
  constexpr unsigned kPosters = 3;
  constexpr uint64_t kEach = 2000;
  std::vector<std::thread> posters;
  for (unsigned p = 0; p < kPosters; ++p) {
    posters.emplace_back([&queue, p] {
      for (uint64_t n = 0; n < kEach; ++n) {
        SMessage msg = Numbered(p, n);
        // Each payload holds a value derived from its own n (n = 3 gives 21), so the reader can
        // check that the payload travels with its message.
        msg.m_Payload = std::make_shared<uint64_t>(n * 7);
        queue.Post(std::move(msg));
      }
    });
  }

  std::vector<uint64_t> next(kPosters, 0);
  for (uint64_t taken = 0; taken < kPosters * kEach; ++taken) {
    SMessage msg;
    ASSERT_TRUE(queue.Get(msg, 5000)) << "after " << taken << " messages";
    ASSERT_LT(msg.m_Id, kPosters);
    // Posters may interleave in any order, but each poster's WParam must arrive as 0, 1, 2, … with
    // none lost or repeated.
    ASSERT_EQ(msg.m_WParam, next[msg.m_Id]++) << "poster " << msg.m_Id;
    ASSERT_EQ(*std::static_pointer_cast<uint64_t>(msg.m_Payload), msg.m_WParam * 7);
  }
  for (auto& poster : posters) poster.join();
  // After all 3 × 2000 messages are taken, the queue is empty and its wake descriptor is no longer
  // readable.
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_FALSE(IsReadable(queue.WakeFd()));
}

TEST(MessageQueue, GetGivesUpAfterItsTimeLimitOnAnEmptyQueue) {
  CMessageQueue queue;
  SMessage out;
  const auto start = std::chrono::steady_clock::now();
  // The 2 s upper bound below only catches a wait that ignores its 30 ms limit.
  EXPECT_FALSE(queue.Get(out, 30));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(30));
  EXPECT_LT(waited, std::chrono::seconds(2));
}

}  // namespace
