// The single-instance lock on flock: the kernel drops it when the holder dies, so a crashed server
// never leaves a stale lock behind.
#include "platform/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

bool CLockFile::Acquire(const std::string& path) {
  Release();
  std::optional<std::string> host = CDriveTable::Instance().HostPathOf(path);
  if (!host) {
    platform::SetLastFsError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  CFd fd(open(host->c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644));
  if (!fd.IsValid()) {
    platform::SetLastFsErrorFromErrno(errno, *host);
    return false;
  }
  // Each open is its own file description, so a second CLockFile in this process is refused too.
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    platform::SetLastFsErrorFromErrno(errno);
    return false;
  }
  m_Fd = std::move(fd);
  return true;
}

void CLockFile::Release() { m_Fd.Reset(); }

bool CLockFile::IsLockedByOther(const std::string& path) {
  std::optional<std::string> host = CDriveTable::Instance().HostPathOf(path);
  if (!host) return false;
  CFd fd(open(host->c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsValid()) return false;
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) return false;  // closing fd drops the probe's lock
  return errno == EWOULDBLOCK;
}
