// An open file on a Windows-form path with the old open flags and sharing modes. Sharing is kept
// inside the process by a table of open files (a conflicting open fails with
// ERROR_SHARING_VIOLATION), with flock as advice to other processes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Fd.h"

// Owns its descriptor and its entry in the open-file table. One thread at a time.
class CFile {
 public:
  enum : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoTruncate = 0x2000,
    modeCreate = 0x1000,
  };
  enum SeekFrom { begin = 0, current = 1, end = 2 };

  CFile();
  ~CFile();
  CFile(CFile&& other) noexcept;
  CFile& operator=(CFile&& other) noexcept;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // On failure returns false and stores a Windows error number in *winError when given.
  bool Open(const std::string& winPath, unsigned flags, int* winError = nullptr);
  void Close();
  bool IsOpen() const { return m_Fd.IsValid(); }

  // Bytes read or written, or -1 on failure (platform::GetLastFsError tells why).
  int64_t Read(void* buf, int64_t count);
  int64_t Write(const void* data, int64_t count);
  int64_t Seek(int64_t offset, SeekFrom from);
  int64_t GetLength() const;
  bool SetLength(int64_t length);
  bool Flush();  // to disk
  int Handle() const { return m_Fd.Get(); }
  const std::string& HostPath() const { return m_HostPath; }

 private:
  CFd m_Fd;
  std::string m_HostPath;
  uint64_t m_Device = 0;
  uint64_t m_Inode = 0;
  unsigned m_Flags = 0;
};
