// Closing of owned descriptors; the one place a CFd gives its descriptor back to the system.
#include "platform/Fd.h"

#include <unistd.h>

namespace {
// close is not retried on EINTR: Linux has released the descriptor already, and a retry could
// close a descriptor another thread has just been given.
void CloseDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}
}  // namespace

CFd::~CFd() { CloseDescriptor(m_Fd); }

CFd& CFd::operator=(CFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

void CFd::Reset(int fd) noexcept {
  if (fd == m_Fd) return;
  CloseDescriptor(std::exchange(m_Fd, fd));
}
