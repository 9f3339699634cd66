// An integer shared between threads, changed only through a fixed set of operations that all run
// under one process-wide lock. Counts the listing workers' load and, later, the tree's locks.
#pragma once

// Any thread. Every counter of the process shares the one lock: operations are short, and no
// operation ever holds it while waiting for anything else.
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
  long m_Value;
};
