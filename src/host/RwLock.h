// The reader-writer lock of the account database and the virtual file system: many shared
// holders, one exclusive holder, re-entrant in both modes, and a thread that holds it exclusively
// may also take it shared (and one that alone holds it shared may take it exclusively). Writers get
// no priority over new readers. Any thread.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CRwLock {
 public:
  enum Mode { Shared, Exclusive };
  // A thread holds a slot while it holds the lock in either mode and gives it back when both of
  // its depths are zero. A thread asking for a slot when all are taken is refused by an exception
  // rather than writing past the table; the program never runs that many threads on one lock.
  static constexpr int MAX_SLOTS = 63;

  explicit CRwLock(const char* name);
  CRwLock(const CRwLock&) = delete;
  CRwLock& operator=(const CRwLock&) = delete;

  void Acquire(Mode mode);
  void Release(Mode mode);
  const char* Name() const { return m_Name; }
  // For tests: the number of thread slots in use, and the writer's depth.
  int SlotCount() const;
  int WriterDepth() const;

 private:
  struct SSlot {
    uint64_t m_Thread = 0;
    int m_SharedDepth = 0;
  };
  static constexpr size_t NO_SLOT = static_cast<size_t>(-1);
  size_t FindSlot(uint64_t thread) const;
  size_t FindOrAddSlot(uint64_t thread, int& othersDepth);
  void RemoveSlot(size_t index);

  const char* m_Name;
  mutable std::mutex m_Guard;
  std::condition_variable m_Changed;  // stands for the writer-free and reader events
  std::vector<SSlot> m_Slots;
  uint64_t m_Writer = 0;
  int m_WriterDepth = 0;
};

// Takes the lock in its mode for the life of the holder.
class CRwLockHolder {
 public:
  CRwLockHolder(CRwLock& lock, CRwLock::Mode mode) : m_Lock(lock), m_Mode(mode) { m_Lock.Acquire(m_Mode); }
  ~CRwLockHolder() { m_Lock.Release(m_Mode); }
  CRwLockHolder(const CRwLockHolder&) = delete;
  CRwLockHolder& operator=(const CRwLockHolder&) = delete;

 private:
  CRwLock& m_Lock;
  CRwLock::Mode m_Mode;
};

// The two instances; "User Data" is always taken before "VfSys".
CRwLock& UserDataLock();
CRwLock& VfSysLock();
