// Remembers which message files are missing while their folder stays unchanged. A greeting, a 221
// and every transfer reply look for files that usually do not exist; a remembered miss costs one
// stat of the folder, and an operator's new or renamed message file shows at the very next reply.
// Thread-safe.
#pragma once
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/FileSystem.h"

class CMissingFileCache {
 public:
  // True when `path` was found missing and its folder has not changed since.
  bool IsKnownMissing(const std::string& path);
  // Looks for `path` again and remembers it when it is missing in a folder whose next change is
  // sure to show (a folder changed in the last moment is not remembered yet).
  void NoteMissing(const std::string& path);

  static CMissingFileCache& Instance();

 private:
  struct SMiss {
    std::string m_HostFolder;
    SFolderStamp m_Stamp;
  };

  static constexpr size_t kMaxEntries = 4096;
  std::mutex m_Lock;
  std::unordered_map<std::string, SMiss> m_Missing;  // Windows path -> the folder it was missing in
};
