// The interval runs from the last line written, so a steady flood gives one line per interval.
#include "host/LogThrottle.h"

bool CLogThrottle::Admit(uint64_t nowMs, uint64_t& heldBack) {
  if (!IntervalPassed(nowMs)) {
    ++m_HeldBack;
    return false;
  }
  heldBack = m_HeldBack;
  m_HeldBack = 0;
  m_Written = true;
  m_LastLineMs = nowMs;
  return true;
}

uint64_t CLogThrottle::TakeDue(uint64_t nowMs) {
  if (m_HeldBack == 0 || !IntervalPassed(nowMs)) return 0;
  uint64_t due = m_HeldBack;
  m_HeldBack = 0;
  m_Written = true;
  m_LastLineMs = nowMs;
  return due;
}
