// File-system calls on Windows-form paths, on top of POSIX: each walks its Windows path on
// descriptors (CResolvedPath), acts relative to the folder descriptor it reached with calls that do
// not follow a link in the last component, and turns errno into the Windows number the callers test.
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/DriveTable.h"
#include "platform/DurableWrite.h"
#include "platform/Fd.h"
#include "platform/File.h"
#include "platform/ResolvedPath.h"

// Every change of the entries sets the modification time to the clock's current tick: one this
// far before the stamp was taken cannot be repeated by a change after it.
bool SFolderStamp::IsSettled() const {
  constexpr int64_t kSettleNs = 100'000'000;
  return m_TakenNs != 0 && m_ModifyNs <= m_TakenNs - kSettleNs;
}

namespace platform {
namespace {

thread_local int t_LastFsError = 0;

struct SErrnoMapping {
  int m_Errno;
  int m_WinError;
};

constexpr SErrnoMapping kErrnoTable[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EWOULDBLOCK, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EBUSY, ERROR_BUSY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {EIO, ERROR_IO_DEVICE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

// The host path as a name, for the server's own files that WriteFileAtomically replaces.
std::optional<std::string> Resolve(const std::string& winPath) {
  std::optional<std::string> host = CDriveTable::Instance().ToHostPath(winPath);
  if (!host) SetLastFsError(ERROR_PATH_NOT_FOUND);
  return host;
}

bool Fail(int err, const std::string& hostPath = "") {
  SetLastFsErrorFromErrno(err, hostPath);
  return false;
}

bool FailWith(int winError) {
  SetLastFsError(winError);
  return false;
}

std::string BaseName(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::string DirName(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

bool IsWriteRefusal(int err) {
  return err == EACCES || err == EROFS || err == EPERM || err == ETXTBSY;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

uint32_t AttributesOf(const struct stat& st, bool readOnly, const std::string& name) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) attributes |= FILE_ATTRIBUTE_SYSTEM;
  if (readOnly) attributes |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// lstat first, so a link is known as one; then its target answers for everything else. `known`:
// the lstat the caller already has, if any.
bool FillStatus(int dirFd, const char* relPath, const std::string& name, SFileStatus& status,
                bool probeReadOnly = true, const struct stat* known = nullptr) {
  struct stat st;
  if (known) {
    st = *known;
  } else if (fstatat(dirFd, relPath, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  status = SFileStatus();
  if (S_ISLNK(st.st_mode)) {
    status.m_IsSymlink = true;
    struct stat target;
    if (fstatat(dirFd, relPath, &target, 0) == 0) st = target;
  }
  // AT_EACCESS: the server's effective identity is the one that would write.
  bool readOnly = probeReadOnly && faccessat(dirFd, relPath, W_OK, AT_EACCESS) != 0 && IsWriteRefusal(errno);
  status.m_Attributes = AttributesOf(st, readOnly, name);
  status.m_Size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  status.m_ModifyTime = st.st_mtime;
  status.m_AccessTime = st.st_atime;
  status.m_CreateTime = st.st_ctime;
  status.m_Device = st.st_dev;
  status.m_Inode = st.st_ino;
  return true;
}

std::optional<char> DriveLetterOf(const std::string& winPath) {
  if (winPath.size() >= 2 && winPath[1] == ':') return winPath[0];
  std::string current = GetCurrentDirectory();
  if (current.empty()) return std::nullopt;
  return current[0];
}

// The new spelling of the last component of a Windows path, for a rename that only changes case.
std::string LastWinComponent(const std::string& winPath) {
  size_t sep = winPath.find_last_of('\\');
  if (sep == std::string::npos)
    sep = winPath.size() >= 2 && winPath[1] == ':' ? 1 : std::string::npos;
  return sep == std::string::npos ? winPath : winPath.substr(sep + 1);
}

bool IsSameFolder(const CResolvedPath& a, const CResolvedPath& b) {
  struct stat stA, stB;
  return fstat(a.Folder(), &stA) == 0 && fstat(b.Folder(), &stB) == 0 && SameFile(stA, stB);
}

// Without renameat2 support in the file system: link refuses an existing target atomically for
// anything but a folder; a folder gets a check that a racing creator could beat.
bool RenameWithoutReplaceFallback(const CResolvedPath& from, int toFolder, const std::string& toName) {
  const char* fromName = from.Name().c_str();
  struct stat st;
  if (fstatat(from.Folder(), fromName, &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  if (!S_ISDIR(st.st_mode)) {
    // Without AT_SYMLINK_FOLLOW a link is linked as itself.
    if (linkat(from.Folder(), fromName, toFolder, toName.c_str(), 0) != 0) return Fail(errno);
    if (unlinkat(from.Folder(), fromName, 0) != 0) {
      int err = errno;
      unlinkat(toFolder, toName.c_str(), 0);
      return Fail(err);
    }
    return true;
  }
  if (fstatat(toFolder, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return FailWith(ERROR_ALREADY_EXISTS);
  if (renameat(from.Folder(), fromName, toFolder, toName.c_str()) != 0) return Fail(errno);
  return true;
}

bool MoveAcrossDisks(const std::string& fromWin, const std::string& toWin, const CResolvedPath& from) {
  struct stat st;
  if (fstatat(from.Folder(), from.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return FailWith(ERROR_NOT_SAME_DEVICE);
  if (!CopyFile(fromWin, toWin, true)) return false;
  if (unlinkat(from.Folder(), from.Name().c_str(), 0) != 0) {
    int err = errno;
    CResolvedPath copy;
    if (copy.Resolve(toWin)) unlinkat(copy.Folder(), copy.Name().c_str(), 0);
    return Fail(err);
  }
  return true;
}

bool CopyWithReadWrite(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(errno);
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return Fail(errno);
      done += put;
    }
  }
}

// copy_file_range lets the kernel (or the file system, by reflink) move the bytes; file systems
// that cannot say so at the first call and get the plain loop.
bool CopyContent(int from, int to) {
  for (bool first = true;; first = false) {
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) return true;
    if (errno == EINTR) continue;
    bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    if (first && unsupported) return CopyWithReadWrite(from, to);
    return Fail(errno);
  }
}

// Reads a regular file to its end; anything else (a FIFO, a device) is refused.
bool ReadOpenFile(const CFd& fd, std::string& content) {
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(errno);
    if (got == 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  content = std::move(data);
  return true;
}

// A temporary file beside its target, removed again unless the rename took it.
class CTempFile {
 public:
  // createMode: the permission bits the file is created with (the umask still applies), so a file
  // meant to be private is never readable by others, not even while it is empty.
  CTempFile(const std::string& target, mode_t createMode) {
    static std::atomic<unsigned> s_Counter{0};
    // Keep the name inside NAME_MAX however long the target's name is.
    std::string base = BaseName(target).substr(0, 200);
    for (int attempt = 0; attempt < 100 && !m_Fd.IsValid(); ++attempt) {
      m_Path = DirName(target) + "/." + base + ".tmp" + std::to_string(getpid()) + "-" +
               std::to_string(s_Counter++);
      m_Fd.Reset(open(m_Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
      m_Error = m_Fd.IsValid() ? 0 : errno;
      if (m_Error != EEXIST) break;
    }
    if (!m_Fd.IsValid()) m_Path.clear();
  }
  ~CTempFile() {
    if (!m_Path.empty()) unlink(m_Path.c_str());
  }
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;

  int Error() const { return m_Error; }
  int Fd() const { return m_Fd.Get(); }
  // Flushes, closes and renames over the target, then flushes the folder so that the rename
  // itself survives a crash; the temporary name is gone either way.
  bool CommitTo(const std::string& target) {
    if (fsync(m_Fd.Get()) != 0) return Fail(errno);
    if (close(m_Fd.Release()) != 0) return Fail(errno);
    if (rename(m_Path.c_str(), target.c_str()) != 0) return Fail(errno, target);
    m_Path.clear();
    return FlushHostFolder(DirName(target));
  }

 private:
  std::string m_Path;
  CFd m_Fd;
  int m_Error = 0;
};

}  // namespace

int WinErrorFromErrno(int err, const std::string& hostPath) {
  if (err == ENOENT && !hostPath.empty()) {
    struct stat st;
    std::string folder = DirName(hostPath);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
  }
  for (const SErrnoMapping& row : kErrnoTable) {
    if (row.m_Errno == err) return row.m_WinError;
  }
  return ERROR_GEN_FAILURE;
}

void SetLastFsErrorFromErrno(int err, const std::string& hostPath) {
  SetLastFsError(WinErrorFromErrno(err, hostPath));
}

int GetLastFsError() { return t_LastFsError; }

void SetLastFsError(int winError) { t_LastFsError = winError; }

bool GetHostFileStatusAt(int dirFd, const std::string& name, SFileStatus& status, bool probeReadOnly) {
  if (!FillStatus(dirFd, name.c_str(), name, status, probeReadOnly)) return Fail(errno);
  return true;
}

uint32_t GetFileAttributes(const std::string& winPath) {
  SFileStatus status;
  if (!GetFileStatus(winPath, status)) return INVALID_FILE_ATTRIBUTES;
  return status.m_Attributes;
}

bool GetFileStatus(const std::string& winPath, SFileStatus& status, bool probeReadOnly) {
  CResolvedPath path;
  return path.Resolve(winPath) && GetFileStatusAt(path, status, probeReadOnly);
}

bool GetFileStatusAt(const CResolvedPath& path, SFileStatus& status, bool probeReadOnly) {
  if (!FillStatus(path.Folder(), path.Name().c_str(), path.Name(), status, probeReadOnly, path.EntryStatus()))
    return Fail(errno);
  // A drive's root is never hidden, whatever its host folder is called.
  if ((status.m_Attributes & FILE_ATTRIBUTE_HIDDEN) &&
      CDriveTable::Instance().IsDriveRoot(path.HostPath())) {
    status.m_Attributes &= ~FILE_ATTRIBUTE_HIDDEN;
    if (status.m_Attributes == 0) status.m_Attributes = FILE_ATTRIBUTE_NORMAL;
  }
  return true;
}

bool LookAtPath(const std::string& winPath, SPathLook& look) {
  look = SPathLook();
  CResolvedPath path;
  if (!path.Resolve(winPath)) return false;
  look.m_WinPath = path.WinPath();
  struct stat st;
  if (const struct stat* known = path.EntryStatus()) {
    st = *known;
  } else if (fstatat(path.Folder(), path.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return true;
  }
  look.m_Exists = true;
  if (!S_ISLNK(st.st_mode)) return true;
  look.m_IsSymlink = true;
  char text[PATH_MAX];
  ssize_t length = readlinkat(path.Folder(), path.Name().c_str(), text, sizeof text);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return true;
  std::string target(text, static_cast<size_t>(length));
  // Every component before the link was walked without following one, so the lexical join names
  // the place the kernel would open.
  if (target[0] != '/') target = DirName(path.HostPath()) + "/" + target;
  look.m_LinkTarget = CDriveTable::Instance().ToWindowsPath(target);
  return true;
}

namespace {

SFolderStamp StampOf(const struct stat& st) {
  auto ns = [](const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  SFolderStamp stamp;
  stamp.m_Device = st.st_dev;
  stamp.m_Inode = st.st_ino;
  stamp.m_ChangeNs = ns(st.st_ctim);
  stamp.m_ModifyNs = ns(st.st_mtim);
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) == 0) stamp.m_TakenNs = ns(now);
  return stamp;
}

}  // namespace

bool LookAtPlainPath(const std::string& winPath, bool& exists, SFileStatus& status) {
  CResolvedPath path;
  if (!path.Resolve(winPath) || !path.IsExactWalk() || path.IsDriveFolder()) return false;
  if (!path.Exists()) {
    exists = false;
    return true;
  }
  const struct stat* entry = path.EntryStatus();  // only for the name as written
  if (!entry || S_ISLNK(entry->st_mode)) return false;
  if (!GetFileStatusAt(path, status, false)) return false;
  exists = true;
  return true;
}

bool FindMissingName(const std::string& winPath, std::string& hostFolder, SFolderStamp& stamp) {
  CResolvedPath path;
  if (!path.Resolve(winPath) || path.Exists()) return false;
  struct stat st;
  if (fstat(path.Folder(), &st) != 0) return false;
  stamp = StampOf(st);
  // Looked for again after the stamp: a name made between the walk and the stamp is seen here.
  if (CResolvedPath::FindEntry(path.Folder(), path.Name())) return false;
  hostFolder = DirName(path.HostPath());
  return true;
}

bool GetFolderStamp(const std::string& hostFolder, SFolderStamp& stamp) {
  struct stat st;
  if (stat(hostFolder.c_str(), &st) != 0) return Fail(errno);
  stamp = StampOf(st);
  return true;
}

bool CreateDirectory(const std::string& winPath) {
  CResolvedPath path;
  if (!path.Resolve(winPath)) return false;
  if (mkdirat(path.Folder(), path.Name().c_str(), 0777) != 0) return Fail(errno);
  return true;
}

bool RemoveDirectory(const std::string& winPath) {
  CResolvedPath path;
  if (!path.Resolve(winPath)) return false;
  const char* name = path.Name().c_str();
  if (unlinkat(path.Folder(), name, AT_REMOVEDIR) == 0) return true;
  int err = errno;
  if (err == EEXIST) return FailWith(ERROR_DIR_NOT_EMPTY);
  struct stat st;
  if (err != ENOTDIR || fstatat(path.Folder(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(err);
  // A link to a folder is removed as the link, as a folder junction was; a file is no folder.
  struct stat target;
  if (!S_ISLNK(st.st_mode) || fstatat(path.Folder(), name, &target, 0) != 0 || !S_ISDIR(target.st_mode)) {
    return FailWith(ERROR_DIRECTORY);
  }
  if (unlinkat(path.Folder(), name, 0) != 0) return Fail(errno);
  return true;
}

bool DeleteFile(const std::string& winPath) {
  CResolvedPath path;
  if (!path.Resolve(winPath)) return false;
  if (CFile::IsInUse(path.Folder(), path.Name())) return FailWith(ERROR_SHARING_VIOLATION);
  if (unlinkat(path.Folder(), path.Name().c_str(), 0) != 0) return Fail(errno);
  return true;
}

bool MoveFile(const std::string& fromWinPath, const std::string& toWinPath) {
  CResolvedPath from;
  CResolvedPath to;
  if (!from.Resolve(fromWinPath) || !to.Resolve(toWinPath)) return false;
  if (CFile::IsInUse(from.Folder(), from.Name())) return FailWith(ERROR_SHARING_VIOLATION);
  struct stat fromSt, toSt;
  if (fstatat(from.Folder(), from.Name().c_str(), &fromSt, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  std::string targetName = to.Name();
  std::string newName = LastWinComponent(toWinPath);
  bool namesOne = !newName.empty() && newName != "." && newName != "..";
  // `to` resolved to the file itself: a rename that changes only the letter case.
  if (namesOne && fstatat(to.Folder(), targetName.c_str(), &toSt, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(fromSt, toSt)) {
    targetName = newName;
    if (targetName == from.Name() && IsSameFolder(from, to)) return true;
  }
  if (renameat2(from.Folder(), from.Name().c_str(), to.Folder(), targetName.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  int err = errno;
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    return RenameWithoutReplaceFallback(from, to.Folder(), targetName);
  }
  if (err == EXDEV) return MoveAcrossDisks(fromWinPath, toWinPath, from);
  return Fail(err);
}

bool ReplaceFile(const std::string& fromWinPath, const std::string& toWinPath) {
  CResolvedPath from;
  CResolvedPath to;
  if (!from.Resolve(fromWinPath) || !to.Resolve(toWinPath)) return false;
  if (CFile::IsInUse(from.Folder(), from.Name()) || CFile::IsInUse(to.Folder(), to.Name())) {
    return FailWith(ERROR_SHARING_VIOLATION);
  }
  struct stat fromSt, toSt;
  if (fstatat(from.Folder(), from.Name().c_str(), &fromSt, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  if (!S_ISREG(fromSt.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if (fstatat(to.Folder(), to.Name().c_str(), &toSt, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(toSt.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    // The new file takes the old one's permission bits; a link swapped in for it is never changed.
    unsigned mode = toSt.st_mode & 07777;
    if (S_ISREG(toSt.st_mode) && fchmodat(from.Folder(), from.Name().c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) {
      return Fail(errno);
    }
  }
  if (renameat(from.Folder(), from.Name().c_str(), to.Folder(), to.Name().c_str()) != 0) return Fail(errno);
  return true;
}

bool CopyFile(const std::string& fromWinPath, const std::string& toWinPath, bool failIfExists) {
  int winError = 0;
  CFile source;
  if (!source.Open(fromWinPath, CFile::modeRead | CFile::shareDenyWrite, &winError)) return false;
  CResolvedPath to;
  if (!to.Resolve(toWinPath)) return false;
  struct stat st;
  if (fstat(source.Handle(), &st) != 0) return Fail(errno);
  if (failIfExists) {
    // Claim the name atomically; the open below then finds it empty.
    CFd claim(openat(to.Folder(), to.Name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!claim.IsValid()) {
      return errno == EEXIST ? FailWith(ERROR_FILE_EXISTS) : Fail(errno);
    }
  }
  CFile target;
  unsigned flags = CFile::modeWrite | CFile::modeCreate | CFile::shareExclusive;
  if (!target.Open(toWinPath, flags, &winError)) {
    if (failIfExists) unlinkat(to.Folder(), to.Name().c_str(), 0);
    return false;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  bool copied = CopyContent(source.Handle(), target.Handle());
  if (copied &&
      (fchmod(target.Handle(), st.st_mode & 07777) != 0 || futimens(target.Handle(), times) != 0)) {
    copied = Fail(errno);
  }
  if (copied) return true;
  // Leave no half copy behind.
  int err = GetLastFsError();
  target.Close();
  unlinkat(to.Folder(), to.Name().c_str(), 0);
  return FailWith(err);
}

bool SetFileTime(const std::string& winPath, int64_t modifyTime) {
  CResolvedPath path;
  if (!path.Resolve(winPath)) return false;
  struct stat st;
  if (fstatat(path.Folder(), path.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  if (S_ISLNK(st.st_mode)) return FailWith(ERROR_CANT_RESOLVE_FILENAME);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(modifyTime);
  times[1].tv_nsec = 0;
  if (utimensat(path.Folder(), path.Name().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  return true;
}

bool GetDiskFreeSpace(const std::string& winPath, uint64_t& freeBytes, uint64_t& totalBytes) {
  CResolvedPath path;
  if (!path.Resolve(winPath)) return false;
  CFd fd(openat(path.Folder(), path.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsValid()) return Fail(errno);
  struct statvfs vfs;
  if (fstatvfs(fd.Get(), &vfs) != 0) return Fail(errno);
  freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return true;
}

int GetDriveType(const std::string& winPath) {
  std::optional<char> letter = DriveLetterOf(winPath);
  const SDrive* drive = letter ? CDriveTable::Instance().Find(*letter) : nullptr;
  return drive ? drive->m_Type : DRIVE_NO_ROOT_DIR;
}

bool GetVolumeLabel(const std::string& winPath, std::string& label) {
  std::optional<char> letter = DriveLetterOf(winPath);
  const SDrive* drive = letter ? CDriveTable::Instance().Find(*letter) : nullptr;
  if (!drive) return FailWith(ERROR_PATH_NOT_FOUND);
  label = drive->m_Label;
  return true;
}

std::string GetCurrentDirectory() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) {
    Fail(errno);
    return {};
  }
  std::optional<std::string> winPath = CDriveTable::Instance().ToWindowsPath(buffer);
  if (!winPath) {
    SetLastFsError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  return *winPath;
}

bool SetCurrentDirectory(const std::string& winPathOrHostPath) {
  std::optional<std::string> host = CDriveTable::Instance().HostPathOf(winPathOrHostPath);
  if (!host) return FailWith(ERROR_PATH_NOT_FOUND);
  if (chdir(host->c_str()) != 0) {
    return errno == ENOENT ? FailWith(ERROR_PATH_NOT_FOUND) : Fail(errno, *host);
  }
  return true;
}

bool ReadWholeFile(const std::string& winPath, std::string& content) {
  CResolvedPath path;
  if (!path.Resolve(winPath)) return false;
  // O_NONBLOCK only keeps a FIFO from stalling the open; it is refused in ReadOpenFile.
  CFd fd(openat(path.Folder(), path.Name().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.IsValid()) return Fail(errno);
  return ReadOpenFile(fd, content);
}

bool WriteFileAtomically(const std::string& winPath, const std::string& content, unsigned mode) {
  std::optional<std::string> host = Resolve(winPath);
  return host && WriteHostFileAtomically(*host, content, mode);
}

bool ReadHostFile(const std::string& hostPath, std::string& content) {
  // O_NONBLOCK only keeps a FIFO from stalling the open; it is refused in ReadOpenFile.
  CFd fd(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsValid()) return Fail(errno, hostPath);
  return ReadOpenFile(fd, content);
}

bool WriteHostFileAtomically(const std::string& hostPath, const std::string& content, unsigned mode) {
  std::string target = hostPath;
  struct stat st;
  char real[PATH_MAX];
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(target.c_str(), real)) {
    target = real;
  }
  bool existed = stat(target.c_str(), &st) == 0;
  bool keepMode = mode == KEEP_FILE_MODE;
  CTempFile temp(target, keepMode ? 0666 : static_cast<mode_t>(mode & 07777));
  if (temp.Fd() < 0) return Fail(temp.Error(), target);
  if (!WriteAll(temp.Fd(), content)) return false;
  // An explicit mode is set exactly, whatever the umask took away.
  if (!keepMode && fchmod(temp.Fd(), static_cast<mode_t>(mode & 07777)) != 0) return Fail(errno);
  if (keepMode && existed && fchmod(temp.Fd(), st.st_mode & 07777) != 0) return Fail(errno);
  return temp.CommitTo(target);
}

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t put = write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      SetLastFsErrorFromErrno(errno);
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace platform
