// One guard protects the bookkeeping; waiting happens on a condition variable that every release
// signals, which stands for the writer-free and per-reader events: a waiter re-checks the same
// conditions those events expressed.
#include "host/RwLock.h"

#include <stdexcept>

#include "platform/Clock.h"

CRwLock::CRwLock(const char* name) : m_Name(name) { m_Slots.reserve(MAX_SLOTS); }

int CRwLock::FindOrAddSlot(uint64_t thread, int& othersDepth) {
  int found = -1;
  othersDepth = 0;
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    if (m_Slots[i].m_Thread == thread)
      found = static_cast<int>(i);
    else
      othersDepth += m_Slots[i].m_SharedDepth;
  }
  if (found >= 0) return found;
  if (static_cast<int>(m_Slots.size()) >= MAX_SLOTS)
    throw std::runtime_error(std::string("CRwLock: no free thread slot in lock ") + m_Name);
  m_Slots.push_back(SSlot{thread, 0});
  return static_cast<int>(m_Slots.size()) - 1;
}

void CRwLock::RemoveSlot(int index) { m_Slots.erase(m_Slots.begin() + index); }

void CRwLock::Acquire(Mode mode) {
  const uint64_t me = platform::CurrentThreadId();
  std::unique_lock<std::mutex> guard(m_Guard);
  for (;;) {
    int othersDepth = 0;
    int slot = FindOrAddSlot(me, othersDepth);
    bool writerFree = m_Writer == 0 || m_Writer == me;
    if (mode == Exclusive && othersDepth == 0 && writerFree) {
      m_Writer = me;
      ++m_WriterDepth;
      return;
    }
    // Readers are not held back by a waiting writer: only a writer that holds the lock blocks them.
    if (mode == Shared && writerFree) {
      ++m_Slots[slot].m_SharedDepth;
      return;
    }
    m_Changed.wait(guard);
  }
}

void CRwLock::Release(Mode mode) {
  const uint64_t me = platform::CurrentThreadId();
  std::lock_guard<std::mutex> guard(m_Guard);
  int slot = -1;
  for (size_t i = 0; i < m_Slots.size(); ++i)
    if (m_Slots[i].m_Thread == me) slot = static_cast<int>(i);
  if (mode == Exclusive) {
    if (m_Writer != me || m_WriterDepth == 0) return;
    if (--m_WriterDepth == 0) {
      m_Writer = 0;
      // A thread that only ever writes must not keep its slot: short-lived threads would fill the
      // table and every later thread would be refused.
      if (slot >= 0 && m_Slots[slot].m_SharedDepth == 0) RemoveSlot(slot);
      m_Changed.notify_all();
    }
    return;
  }
  if (slot < 0 || m_Slots[slot].m_SharedDepth == 0) return;
  if (--m_Slots[slot].m_SharedDepth == 0) {
    // The writer's slot goes with its last exclusive release.
    if (m_Writer != me) RemoveSlot(slot);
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
