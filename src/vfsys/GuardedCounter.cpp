// Each operation is one operation of std::atomic, which returns the value the caller tests.
#include "vfsys/GuardedCounter.h"

GuardedCounter::GuardedCounter(const GuardedCounter& other) : m_Value(other.Get()) {}

long GuardedCounter::operator++() { return ++m_Value; }

long GuardedCounter::operator++(int) { return m_Value++; }

long GuardedCounter::operator|=(long bits) { return m_Value |= bits; }

long GuardedCounter::operator+=(long amount) { return m_Value += amount; }

long GuardedCounter::operator-=(long amount) { return m_Value -= amount; }

long GuardedCounter::operator&=(long bits) { return m_Value &= bits; }

bool GuardedCounter::operator==(long value) const { return m_Value == value; }

bool GuardedCounter::operator!=(long value) const { return m_Value != value; }

long GuardedCounter::operator--() { return --m_Value; }

GuardedCounter& GuardedCounter::operator=(const GuardedCounter& other) {
  // Two atomic steps: the read of the other counter, then the write of this one.
  m_Value = other.Get();
  return *this;
}

long GuardedCounter::operator=(long value) { return m_Value = value; }

bool GuardedCounter::IsZero() const { return m_Value == 0; }

long GuardedCounter::Get() const { return m_Value; }
