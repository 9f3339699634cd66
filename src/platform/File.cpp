// Open files with sharing modes: a process-wide table of open handles per (device, inode)
// decides conflicts; flock tells other processes about them.
#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/ResolvedPath.h"

namespace {

constexpr unsigned kAccessMask = 0x0003;
constexpr unsigned kShareMask = 0x0070;
constexpr unsigned kRead = 1;
constexpr unsigned kWrite = 2;
// The most one read or write call moves; larger requests loop.
constexpr int64_t kMaxChunk = 1 << 30;

struct SOpenHandle {
  uint64_t m_Id;
  unsigned m_Access;  // kRead | kWrite this handle uses
  unsigned m_Share;   // kRead | kWrite this handle lets others use
};

unsigned AccessOf(unsigned flags) {
  switch (flags & kAccessMask) {
    case CFile::modeWrite:
      return kWrite;
    case CFile::modeReadWrite:
      return kRead | kWrite;
    default:
      return kRead;
  }
}

unsigned ShareOf(unsigned flags) {
  switch (flags & kShareMask) {
    case CFile::shareDenyWrite:
      return kRead;
    case CFile::shareDenyRead:
      return kWrite;
    case CFile::shareDenyNone:
      return kRead | kWrite;
    default:
      return 0;  // shareExclusive, and shareCompat (no share flag given), which means exclusive
  }
}

// The lock other processes see. Chosen so that two opens the table allows never refuse each other
// through flock: only exclusive and deny-write opens lock, and of those only readers coexist.
int FlockOperationFor(unsigned flags) {
  unsigned share = ShareOf(flags);
  if (share == 0) return LOCK_EX;
  if (share == kRead) return (AccessOf(flags) & kWrite) ? LOCK_EX : LOCK_SH;
  return 0;
}

// Every open CFile of the process. Any thread.
class COpenFileTable {
 public:
  static COpenFileTable& Instance() {
    static COpenFileTable table;
    return table;
  }

  // The new handle's id, or 0 when an open handle's sharing refuses it (or it refuses one).
  uint64_t Add(uint64_t device, uint64_t inode, unsigned access, unsigned share) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<SOpenHandle>& handles = m_Files[{device, inode}];
    auto conflicts = [&](const SOpenHandle& h) {
      return (access & ~h.m_Share) != 0 || (h.m_Access & ~share) != 0;
    };
    if (std::any_of(handles.begin(), handles.end(), conflicts)) return 0;
    handles.push_back(SOpenHandle{m_NextId, access, share});
    return m_NextId++;
  }

  void Remove(uint64_t device, uint64_t inode, uint64_t id) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Files.find({device, inode});
    if (it == m_Files.end()) return;
    std::erase_if(it->second, [id](const SOpenHandle& h) { return h.m_Id == id; });
    if (it->second.empty()) m_Files.erase(it);
  }

  bool Contains(uint64_t device, uint64_t inode) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Files.find({device, inode});
    return it != m_Files.end() && !it->second.empty();
  }

 private:
  std::mutex m_Mutex;
  std::map<std::pair<uint64_t, uint64_t>, std::vector<SOpenHandle>> m_Files;
  uint64_t m_NextId = 1;
};

bool Fail(int err, const std::string& hostPath = "") {
  platform::SetLastFsErrorFromErrno(err, hostPath);
  return false;
}

bool FailWith(int winError) {
  platform::SetLastFsError(winError);
  return false;
}

// The -1 of the byte-count calls, with the thread's error set.
int64_t FailedCount(int winError) {
  platform::SetLastFsError(winError);
  return -1;
}

int64_t FailedCountFromErrno(int err) {
  platform::SetLastFsErrorFromErrno(err);
  return -1;
}

int OpenFlagsFor(unsigned flags) {
  // O_NONBLOCK only keeps a FIFO from stalling the open; it is refused and the flag dropped after.
  int oflags = O_CLOEXEC | O_NONBLOCK;
  switch (AccessOf(flags)) {
    case kWrite:
      oflags |= O_WRONLY;
      break;
    case kRead | kWrite:
      oflags |= O_RDWR;
      break;
    default:
      oflags |= O_RDONLY;
      break;
  }
  if (flags & CFile::modeCreate) oflags |= O_CREAT;
  if (flags & CFile::modeCreateNew) oflags |= O_CREAT | O_EXCL;
  return oflags;
}

}  // namespace

CFile::CFile() = default;

CFile::~CFile() { Close(); }

CFile::CFile(CFile&& other) noexcept
    : m_Fd(std::move(other.m_Fd)),
      m_HostPath(std::move(other.m_HostPath)),
      m_Device(other.m_Device),
      m_Inode(other.m_Inode),
      m_Flags(other.m_Flags),
      m_LengthAtOpen(other.m_LengthAtOpen),
      m_OpenId(std::exchange(other.m_OpenId, 0)) {}

CFile& CFile::operator=(CFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_Fd = std::move(other.m_Fd);
    m_HostPath = std::move(other.m_HostPath);
    m_Device = other.m_Device;
    m_Inode = other.m_Inode;
    m_Flags = other.m_Flags;
    m_LengthAtOpen = other.m_LengthAtOpen;
    m_OpenId = std::exchange(other.m_OpenId, 0);
  }
  return *this;
}

bool CFile::Open(const std::string& winPath, unsigned flags, int* winError) {
  Close();
  // A file that exists as spelled, with no link on the way, opens in one call; anything else (a
  // new file, another letter case, a link) takes the walk, which also names the failure.
  if ((flags & (modeCreate | modeCreateNew)) == 0) {
    CFd fd = CResolvedPath::OpenExact(winPath, OpenFlagsFor(flags), m_HostPath);
    if (fd.IsValid()) return Adopt(std::move(fd), flags) || FailOpen(winError);
  }
  CResolvedPath path;
  bool opened = path.Resolve(winPath);
  if (opened) {
    m_HostPath = path.HostPath();
    opened = OpenAt(path, flags);
  }
  if (opened) return true;
  return FailOpen(winError);
}

bool CFile::FailOpen(int* winError) {
  int err = platform::GetLastFsError();
  Close();
  platform::SetLastFsError(err);
  if (winError) *winError = err;
  return false;
}

bool CFile::OpenAt(const CResolvedPath& path, unsigned flags) {
  // O_NOFOLLOW: a link in the last component is refused (ELOOP), never opened, even when one is
  // swapped in after the path was checked.
  CFd fd(openat(path.Folder(), path.Name().c_str(), OpenFlagsFor(flags) | O_NOFOLLOW, 0666));
  if (!fd.IsValid()) return Fail(errno);
  return Adopt(std::move(fd), flags);
}

bool CFile::Adopt(CFd fd, unsigned flags) {
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  // F_SETFL changes only the status flags; the access mode and creation flags are ignored there.
  if (fcntl(fd.Get(), F_SETFL, OpenFlagsFor(flags) & ~O_NONBLOCK) != 0) return Fail(errno);
  m_LengthAtOpen = st.st_size;

  uint64_t id =
      COpenFileTable::Instance().Add(st.st_dev, st.st_ino, AccessOf(flags), ShareOf(flags));
  if (id == 0) return FailWith(ERROR_SHARING_VIOLATION);
  m_OpenId = id;
  m_Device = st.st_dev;
  m_Inode = st.st_ino;
  m_Fd = std::move(fd);

  int lockOperation = FlockOperationFor(flags);
  // flock is advice only: a file system that cannot lock (ENOLCK, EINVAL) still opens.
  if (lockOperation != 0 && flock(m_Fd.Get(), lockOperation | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    return FailWith(ERROR_SHARING_VIOLATION);
  }
  // A file that is already empty is left alone: on ext4 a truncation to zero marks the file for
  // writeback at its close, and the close after a large upload then waits for the whole file.
  bool truncate = (flags & modeCreate) && !(flags & modeNoTruncate) && st.st_size != 0;
  if (truncate && ftruncate(m_Fd.Get(), 0) != 0) return Fail(errno);
  m_Flags = flags;
  return true;
}

void CFile::Close() {
  // The descriptor (and its flock) goes first, so the table never shows a file free that is locked.
  m_Fd.Reset();
  if (m_OpenId != 0) COpenFileTable::Instance().Remove(m_Device, m_Inode, m_OpenId);
  m_OpenId = 0;
  m_Device = 0;
  m_Inode = 0;
  m_Flags = 0;
  m_LengthAtOpen = 0;
  m_HostPath.clear();
}

int64_t CFile::Read(void* buf, int64_t count) {
  if (count < 0) return FailedCount(ERROR_INVALID_PARAMETER);
  char* out = static_cast<char*>(buf);
  int64_t done = 0;
  while (done < count) {
    ssize_t got =
        read(m_Fd.Get(), out + done, static_cast<size_t>(std::min(count - done, kMaxChunk)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailedCountFromErrno(errno);
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t CFile::Write(const void* data, int64_t count) {
  if (count < 0) return FailedCount(ERROR_INVALID_PARAMETER);
  const char* in = static_cast<const char*>(data);
  int64_t done = 0;
  while (done < count) {
    ssize_t put =
        write(m_Fd.Get(), in + done, static_cast<size_t>(std::min(count - done, kMaxChunk)));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return FailedCountFromErrno(errno);
    done += put;
  }
  return done;
}

int64_t CFile::Seek(int64_t offset, SeekFrom from) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (from < begin || from > end) return FailedCount(ERROR_INVALID_PARAMETER);
  off_t position = lseek(m_Fd.Get(), static_cast<off_t>(offset), kWhence[from]);
  if (position < 0) return FailedCountFromErrno(errno);
  return position;
}

int64_t CFile::GetLength() const {
  struct stat st;
  if (fstat(m_Fd.Get(), &st) != 0) return FailedCountFromErrno(errno);
  return st.st_size;
}

bool CFile::SetLength(int64_t length) {
  if (ftruncate(m_Fd.Get(), static_cast<off_t>(length)) != 0) return Fail(errno);
  return true;
}

bool CFile::Flush() {
  if (fsync(m_Fd.Get()) != 0) return Fail(errno);
  return true;
}

bool CFile::IsInUse(int folderFd, const std::string& name) {
  // Not following: a link is not the file it names, and removing the link leaves that file alone.
  struct stat st;
  if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  return COpenFileTable::Instance().Contains(st.st_dev, st.st_ino);
}
