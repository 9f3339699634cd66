// The cross-thread message queue. The eventfd mirrors "not empty": it is raised by the Post that
// fills an empty queue and lowered by the take that empties it, both under the queue's lock.
#include "platform/MessageQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

void RaiseWake(int fd) {
  const uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(fd, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

void LowerWake(int fd) {
  uint64_t count = 0;
  ssize_t n;
  do {
    n = ::read(fd, &count, sizeof count);
  } while (n < 0 && errno == EINTR);
}

}  // namespace

CMessageQueue::CMessageQueue() : m_WakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void CMessageQueue::Post(SMessage msg) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Messages.push_back(std::move(msg));
    if (m_Messages.size() == 1 && m_WakeFd.IsValid()) RaiseWake(m_WakeFd.Get());
  }
  m_Ready.notify_one();
}

bool CMessageQueue::TryGet(SMessage& out) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return TakeLocked(out);
}

bool CMessageQueue::Get(SMessage& out, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  auto hasMessage = [this] { return !m_Messages.empty(); };
  if (timeoutMs < 0) {
    m_Ready.wait(lock, hasMessage);
  } else if (!m_Ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), hasMessage)) {
    return false;
  }
  return TakeLocked(out);
}

size_t CMessageQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Messages.size();
}

bool CMessageQueue::TakeLocked(SMessage& out) {
  if (m_Messages.empty()) return false;
  out = std::move(m_Messages.front());
  m_Messages.pop_front();
  if (m_Messages.empty() && m_WakeFd.IsValid()) LowerWake(m_WakeFd.Get());
  return true;
}
