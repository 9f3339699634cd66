// An integer shared between threads, changed only through a fixed set of operations, each of them
// one atomic step. Counts the listing workers' load and, later, the tree's locks.
#pragma once
#include <atomic>

// Any thread; nothing ever waits. Every operation is sequentially consistent, so all threads see
// the changes of all counters in one order.
class GuardedCounter {
 public:
  explicit GuardedCounter(long value = 0) : m_Value(value) {}
  GuardedCounter(const GuardedCounter& other);
  virtual ~GuardedCounter() = default;

  // The operations keep this order; a derived counter overrides them slot by slot.
  virtual long operator++();        // the new value
  virtual long operator++(int);     // the old value
  virtual long operator|=(long bits);
  virtual long operator+=(long amount);
  virtual long operator-=(long amount);
  virtual long operator&=(long bits);
  virtual bool operator==(long value) const;
  virtual bool operator!=(long value) const;
  virtual long operator--();        // the new value
  virtual GuardedCounter& operator=(const GuardedCounter& other);
  virtual long operator=(long value);
  virtual bool IsZero() const;
  virtual long Get() const;

 private:
  std::atomic<long> m_Value;
};
