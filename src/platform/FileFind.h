// Find-first/find-next over one directory with a wildcard pattern in the last component: "." and
// ".." are reported except at a drive's root (a listing of a drive's root has no parent to show),
// names with a backslash are skipped (no Windows-form path can name them), entries come in
// directory order.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

struct SFindData {
  std::string m_Name;
  SFileStatus m_Status;
};

// Owns its directory stream. One thread at a time.
class CFileFind {
 public:
  CFileFind();
  ~CFileFind();
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  // winPattern: "C:\dir\*.*", "C:\dir\a?c.txt", "C:\dir\name". False when nothing matches.
  bool FindFirst(const std::string& winPattern, SFindData& data);
  bool FindNext(SFindData& data);
  void Close();
  // A caller that never looks at the read-only attribute spares one permission probe per entry
  // (a directory listing of 10,000 files made 10,000 of them); the attribute then stays clear.
  void SkipReadOnlyProbe() { m_ProbeReadOnly = false; }

 private:
  struct SImpl;
  std::unique_ptr<SImpl> m_Impl;
  bool m_ProbeReadOnly = true;
};
