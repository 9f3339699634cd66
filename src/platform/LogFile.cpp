// O_APPEND keeps lines whole when another program appends to the same file between our writes.
#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

bool CLogFile::Open(const std::string& hostPath, EOpen how) {
  Close();
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == Append ? O_APPEND : O_TRUNC);
  m_Fd.Reset(open(hostPath.c_str(), flags, static_cast<mode_t>(MODE)));
  if (!m_Fd.IsValid()) {
    platform::SetLastFsErrorFromErrno(errno, hostPath);
    return false;
  }
  // A file made before logs were private keeps being written, with its bits narrowed; one owned
  // by someone else cannot be changed by us and is written as it is.
  struct stat st;
  if (fstat(m_Fd.Get(), &st) == 0 && (st.st_mode & 07777 & ~static_cast<mode_t>(MODE)) != 0)
    fchmod(m_Fd.Get(), st.st_mode & static_cast<mode_t>(MODE));
  return true;
}

bool CLogFile::Write(const void* data, size_t count) {
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t put = write(m_Fd.Get(), bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      platform::SetLastFsErrorFromErrno(errno);
      return false;
    }
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}
