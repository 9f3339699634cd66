// The single-instance lock: a file held open with an exclusive flock for the life of the owner.
// Paths are host paths or Windows form (".\.lock"). Owns its descriptor; one thread at a time.
#pragma once
#include <string>

#include "platform/Fd.h"

class CLockFile {
 public:
  // Creates the file when missing (mode 0644). False when another process (or another CLockFile)
  // holds it: ERROR_SHARING_VIOLATION as the thread's last error.
  bool Acquire(const std::string& path);
  void Release();
  bool IsHeld() const { return m_Fd.IsValid(); }
  // True when some process holds the lock on path (the file is not kept).
  static bool IsLockedByOther(const std::string& path);

 private:
  CFd m_Fd;
};
