// The reserve is a descriptor of the null device: it costs nothing but its number.
#include "platform/SpareDescriptor.h"

#include <fcntl.h>

CSpareDescriptor::CSpareDescriptor() { Take(); }

bool CSpareDescriptor::Take() {
  if (!IsHeld()) m_Fd.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  return IsHeld();
}
