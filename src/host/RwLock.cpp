// One guard protects the bookkeeping; waiting happens on a condition variable that every release
// signals, which stands for the writer-free and per-reader events: a waiter re-checks the same
// conditions those events expressed.
#include "host/RwLock.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Clock.h"

CRwLock::CRwLock(const char* name) : m_Name(name) { m_Slots.reserve(MAX_SLOTS); }

CRwLock::SSlot& CRwLock::FindOrAddSlot(uint64_t thread, int& othersDepth) {
  SSlot* found = nullptr;
  othersDepth = 0;
  for (SSlot& slot : m_Slots) {
    if (slot.m_Thread == thread)
      found = &slot;
    else
      othersDepth += slot.m_SharedDepth;
  }
  if (found) return *found;
  if (static_cast<int>(m_Slots.size()) >= MAX_SLOTS)
    throw std::runtime_error(std::string("CRwLock: no free thread slot in lock ") + m_Name);
  return m_Slots.emplace_back(SSlot{thread, 0});
}

void CRwLock::Acquire(Mode mode) {
  const uint64_t me = platform::CurrentThreadId();
  std::unique_lock<std::mutex> guard(m_Guard);
  for (;;) {
    int othersDepth = 0;
    SSlot& slot = FindOrAddSlot(me, othersDepth);
    bool writerFree = m_Writer == 0 || m_Writer == me;
    if (mode == Exclusive && othersDepth == 0 && writerFree) {
      m_Writer = me;
      ++m_WriterDepth;
      return;
    }
    // Readers are not held back by a waiting writer: only a writer that holds the lock blocks them.
    if (mode == Shared && writerFree) {
      ++slot.m_SharedDepth;
      return;
    }
    m_Changed.wait(guard);
  }
}

void CRwLock::Release(Mode mode) {
  const uint64_t me = platform::CurrentThreadId();
  std::lock_guard<std::mutex> guard(m_Guard);
  auto slot = std::find_if(m_Slots.begin(), m_Slots.end(), [me](const SSlot& s) { return s.m_Thread == me; });
  if (mode == Exclusive) {
    if (m_Writer != me || m_WriterDepth == 0) return;
    if (--m_WriterDepth == 0) {
      m_Writer = 0;
      m_Changed.notify_all();
    }
    return;
  }
  if (slot == m_Slots.end() || slot->m_SharedDepth == 0) return;
  if (--slot->m_SharedDepth == 0) {
    m_Slots.erase(slot);
    m_Changed.notify_all();
  }
}

int CRwLock::SlotCount() const {
  std::lock_guard<std::mutex> guard(m_Guard);
  return static_cast<int>(m_Slots.size());
}

int CRwLock::WriterDepth() const {
  std::lock_guard<std::mutex> guard(m_Guard);
  return m_WriterDepth;
}

CRwLock& UserDataLock() {
  static CRwLock lock("User Data");
  return lock;
}

CRwLock& VfSysLock() {
  static CRwLock lock("VfSys");
  return lock;
}
