// One mutex for every counter: the operations are a handful of instructions each, and a single
// lock can never be taken in two orders.
#include "vfsys/GuardedCounter.h"

#include <mutex>

namespace {
std::mutex& CounterLock() {
  // Never destroyed: a detached worker may still touch its counter while the process exits.
  static std::mutex* lock = new std::mutex;
  return *lock;
}
}  // namespace

GuardedCounter::GuardedCounter(const GuardedCounter& other) : m_Value(other.Get()) {}

long GuardedCounter::operator++() {
  std::lock_guard<std::mutex> hold(CounterLock());
  return ++m_Value;
}

long GuardedCounter::operator++(int) {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value++;
}

long GuardedCounter::operator|=(long bits) {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value |= bits;
}

long GuardedCounter::operator+=(long amount) {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value += amount;
}

long GuardedCounter::operator-=(long amount) {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value -= amount;
}

long GuardedCounter::operator&=(long bits) {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value &= bits;
}

bool GuardedCounter::operator==(long value) const {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value == value;
}

bool GuardedCounter::operator!=(long value) const {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value != value;
}

long GuardedCounter::operator--() {
  std::lock_guard<std::mutex> hold(CounterLock());
  return --m_Value;
}

GuardedCounter& GuardedCounter::operator=(const GuardedCounter& other) {
  // Both values sit behind the same lock, so one hold covers the read and the write.
  std::lock_guard<std::mutex> hold(CounterLock());
  m_Value = other.m_Value;
  return *this;
}

long GuardedCounter::operator=(long value) {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value = value;
}

bool GuardedCounter::IsZero() const {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value == 0;
}

long GuardedCounter::Get() const {
  std::lock_guard<std::mutex> hold(CounterLock());
  return m_Value;
}
