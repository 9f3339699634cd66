// A log-type file (the main log, the transfer log, the debug files) by host path: opened for
// appending or created anew, written with unbuffered whole writes. It is created with mode 0640,
// and a file found with wider bits is narrowed to them, because debug files record passwords as
// they went over the wire and the other logs name users and their files. Owns its descriptor; one
// thread at a time.
#pragma once
#include <cstddef>
#include <string>

#include "platform/Fd.h"

class CLogFile {
 public:
  static constexpr unsigned MODE = 0640;
  enum EOpen { Append, CreateAnew };

  CLogFile() = default;
  CLogFile(CLogFile&&) noexcept = default;
  CLogFile& operator=(CLogFile&&) noexcept = default;
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Closes what was open first; false (with the thread's last error set) when the open fails.
  bool Open(const std::string& hostPath, EOpen how);
  // Writes every byte or fails; each call reaches the file at once, so a reader never waits for a
  // buffer.
  bool Write(const void* data, size_t count);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  void Close() { m_Fd.Reset(); }
  bool IsOpen() const { return m_Fd.IsValid(); }

 private:
  CFd m_Fd;
};
