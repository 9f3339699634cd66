// One guard protects the bookkeeping; waiting happens on a condition variable that every release
// signals, which stands for the writer-free and per-reader events: a waiter re-checks the same
// conditions those events expressed.
#include "host/RwLock.h"

#include <cstddef>
#include <stdexcept>

#include "platform/Clock.h"

CRwLock::CRwLock(const char* name) : m_Name(name) { m_Slots.reserve(MAX_SLOTS); }

size_t CRwLock::FindSlot(uint64_t thread) const {
  for (size_t i = 0; i < m_Slots.size(); ++i)
    if (m_Slots[i].m_Thread == thread) return i;
  return NO_SLOT;
}

size_t CRwLock::FindOrAddSlot(uint64_t thread, int& othersDepth) {
  othersDepth = 0;
  for (const SSlot& slot : m_Slots)
    if (slot.m_Thread != thread) othersDepth += slot.m_SharedDepth;
  size_t found = FindSlot(thread);
  if (found != NO_SLOT) return found;
  if (static_cast<int>(m_Slots.size()) >= MAX_SLOTS)
    throw std::runtime_error(std::string("CRwLock: no free thread slot in lock ") + m_Name);
  m_Slots.push_back(SSlot{thread, 0});
  return m_Slots.size() - 1;
}

void CRwLock::RemoveSlot(size_t index) { m_Slots.erase(m_Slots.begin() + static_cast<std::ptrdiff_t>(index)); }

void CRwLock::Acquire(Mode mode) {
  const uint64_t me = platform::CurrentThreadId();
  std::unique_lock<std::mutex> guard(m_Guard);
  for (;;) {
    int othersDepth = 0;
    size_t slot = FindOrAddSlot(me, othersDepth);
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
  size_t slot = FindSlot(me);
  if (mode == Exclusive) {
    if (m_Writer != me || m_WriterDepth == 0) return;
    if (--m_WriterDepth == 0) {
      m_Writer = 0;
      // A thread that only ever writes must not keep its slot: short-lived threads would fill the
      // table and every later thread would be refused.
      if (slot != NO_SLOT && m_Slots[slot].m_SharedDepth == 0) RemoveSlot(slot);
      m_Changed.notify_all();
    }
    return;
  }
  if (slot == NO_SLOT || m_Slots[slot].m_SharedDepth == 0) return;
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
