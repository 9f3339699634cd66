// A thread's message queue: any thread posts, the owning thread takes. The queue's wake descriptor
// (an eventfd) is readable while messages wait, so a reactor can watch it.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <condition_variable>

#include "platform/Fd.h"

// One posted message. Numbers keep the program's own values (WM_LS_DONE 0x40D, WMU_MSG 0x412, ...).
// A payload travels by value; the receiver casts it back to the type the message number implies.
struct SMessage {
  unsigned m_Id = 0;
  uint64_t m_WParam = 0;
  int64_t m_LParam = 0;
  std::shared_ptr<void> m_Payload;
};

// Thread-safe. Owned by the thread that takes from it; outlives every thread that posts to it.
class CMessageQueue {
 public:
  CMessageQueue();
  CMessageQueue(const CMessageQueue&) = delete;
  CMessageQueue& operator=(const CMessageQueue&) = delete;

  // Any thread. Never blocks beyond the queue's own short lock.
  void Post(SMessage msg);
  // Owning thread: takes the oldest message without waiting; false when the queue is empty.
  bool TryGet(SMessage& out);
  // Owning thread: waits up to timeoutMs (negative: forever) for a message; false on timeout.
  bool Get(SMessage& out, int timeoutMs = -1);
  size_t Size() const;
  // Readable while messages wait; cleared by TryGet/Get when the queue runs empty.
  int WakeFd() const { return m_WakeFd.Get(); }

 private:
  bool TakeLocked(SMessage& out);  // caller holds m_Mutex

  mutable std::mutex m_Mutex;
  std::condition_variable m_Ready;
  std::deque<SMessage> m_Messages;
  CFd m_WakeFd;
};
