// Holds a log line that may repeat thousands of times a second to one line per interval, and
// counts the occurrences it holds back so that a later line can tell how many there were. Not
// locked: its owner serialises the calls.
#pragma once
#include <cstdint>

class CLogThrottle {
 public:
  explicit CLogThrottle(uint64_t intervalMs = 1000) : m_IntervalMs(intervalMs) {}

  // One occurrence at nowMs (a monotonic clock). True when its line may be written now: the first
  // occurrence, or the first once the interval since the last written line has passed; heldBack
  // then receives the occurrences held back before it, and the count starts again. Otherwise the
  // occurrence is counted and false is returned.
  bool Admit(uint64_t nowMs, uint64_t& heldBack);
  // The occurrences held back, when there are some and the interval since the last written line
  // has passed: the owner writes one line for them now. 0 otherwise.
  uint64_t TakeDue(uint64_t nowMs);
  uint64_t HeldBack() const { return m_HeldBack; }

 private:
  bool IntervalPassed(uint64_t nowMs) const { return !m_Written || nowMs - m_LastLineMs >= m_IntervalMs; }

  uint64_t m_IntervalMs;
  bool m_Written = false;
  uint64_t m_LastLineMs = 0;
  uint64_t m_HeldBack = 0;
};
