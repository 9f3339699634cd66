// One descriptor held in reserve. At the process's descriptor limit a listener cannot accept the
// connection that waits, and readiness reports it again at once, round after round; giving the
// reserve back for a moment lets the owner take that connection and close it.
#pragma once
#include "platform/Fd.h"

// Owns its descriptor; used by one thread.
class CSpareDescriptor {
 public:
  // Takes the reserve at once (see IsHeld).
  CSpareDescriptor();
  bool IsHeld() const { return m_Fd.IsValid(); }
  // Closes the reserve, so that the next descriptor the process asks for can be had.
  void Release() { m_Fd.Reset(); }
  // Takes the reserve again when it is not held; false when no descriptor is free.
  bool Take();

 private:
  CFd m_Fd;
};
