// The single-instance lock: a file held open with an exclusive lock for the life of the owner.
#pragma once
#include <string>

#include "platform/Fd.h"

class CLockFile {
 public:
  // False when another process (or another CLockFile) holds the file.
  bool Acquire(const std::string& path);
  void Release();
  bool IsHeld() const { return m_Fd.IsValid(); }
  // True when some process holds the lock on path (the file is not kept).
  static bool IsLockedByOther(const std::string& path);

 private:
  CFd m_Fd;
};
