// An open file on a Windows-form path with access and sharing modes: the sharing modes keep a file
// being uploaded from being read half-written and carry "Write Protect on open". Sharing is kept
// inside the process by a table of open files keyed by device and inode: an open fails with
// ERROR_SHARING_VIOLATION when its access is denied by the share mode of a handle already open, or
// its own share mode denies the access of one. Other processes get advice through flock:
// shareExclusive and writers with shareDenyWrite take LOCK_EX, readers with shareDenyWrite take
// LOCK_SH, shareDenyRead and shareDenyNone take none; a lock held by another process refuses the
// open with ERROR_SHARING_VIOLATION. Only regular files open (anything else: ERROR_ACCESS_DENIED),
// so a FIFO or device in the tree can never stall a thread. The path is walked on descriptors and
// no symbolic link is followed (ERROR_CANT_RESOLVE_FILENAME), see CResolvedPath.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Fd.h"

class CResolvedPath;

// Owns its descriptor and its entry in the open-file table. One thread at a time; the table itself
// is shared and thread-safe.
class CFile {
 public:
  enum : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,  // as shareExclusive
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoTruncate = 0x2000,
    modeCreate = 0x1000,
    // Creates a file that does not exist yet: a taken name (also a link, never followed) fails
    // with ERROR_ALREADY_EXISTS, so a file made for the server's own use is never someone else's.
    modeCreateNew = 0x10000,
  };
  enum SeekFrom { begin = 0, current = 1, end = 2 };

  CFile();
  ~CFile();
  CFile(CFile&& other) noexcept;
  CFile& operator=(CFile&& other) noexcept;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Without modeCreate the file must exist; modeCreate truncates a non-empty file unless
  // modeNoTruncate (after the sharing check, so a refused open never empties a file). On failure returns false and stores a
  // Windows error number in *winError when given, and as the thread's last error.
  bool Open(const std::string& winPath, unsigned flags, int* winError = nullptr);
  void Close();
  bool IsOpen() const { return m_Fd.IsValid(); }

  // Bytes read or written, or -1 on failure (platform::GetLastFsError tells why). A read returns
  // fewer bytes only at the end of the file; a write writes everything or fails.
  int64_t Read(void* buf, int64_t count);
  int64_t Write(const void* data, int64_t count);
  int64_t Seek(int64_t offset, SeekFrom from);
  int64_t GetLength() const;
  // The length the file had when it was opened (before any truncation the open made).
  int64_t LengthAtOpen() const { return m_LengthAtOpen; }
  bool SetLength(int64_t length);
  bool Flush();  // to disk
  int Handle() const { return m_Fd.Get(); }
  const std::string& HostPath() const { return m_HostPath; }

  // True when some CFile of this process has the entry `name` of the folder open (DeleteFile and
  // MoveFile refuse such a file, so a file in transfer is never deleted or renamed under it).
  static bool IsInUse(int folderFd, const std::string& name);

 private:
  bool OpenAt(const CResolvedPath& path, unsigned flags);
  // Takes an opened descriptor: only a regular file, made blocking, entered in the table, locked.
  bool Adopt(CFd fd, unsigned flags);
  bool FailOpen(int* winError);

  CFd m_Fd;
  std::string m_HostPath;
  uint64_t m_Device = 0;
  uint64_t m_Inode = 0;
  unsigned m_Flags = 0;
  int64_t m_LengthAtOpen = 0;
  uint64_t m_OpenId = 0;  // this handle's entry in the open-file table; 0 when none
};
