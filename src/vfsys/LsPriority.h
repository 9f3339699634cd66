// The listing worker's own priority while it works: lowered for a request, raised back to normal
// while a directory is read, lowest before a descent. Only when "LS thread priority" asks for it
// (1; the default 0 and every other value leave the priority alone on this host). Worker thread
// only.
#pragma once
#include "platform/Host.h"

class CLsPriority {
 public:
  enum { Normal = 0, BelowNormal = 1, Lowest = 2 };
  explicit CLsPriority(int rule) : m_Applies(rule == 1) {}
  void Set(int level) const {
    if (m_Applies) platform::SetCurrentThreadPriority(level);
  }

 private:
  bool m_Applies;
};
