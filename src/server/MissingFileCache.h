// Remembers which message files are missing while their folder stays unchanged. A greeting, a 221
// and every transfer reply look for files that usually do not exist, and each miss costs a scan of
// the folder for a name in another letter case. Thread-safe.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class CMissingFileCache {
 public:
  // True when `path` was found missing and its folder has not changed since.
  bool IsKnownMissing(const std::string& path);
  void NoteMissing(const std::string& path);

  static CMissingFileCache& Instance();

 private:
  // The folder's modification time, or nothing when it cannot be trusted to show a change: a
  // folder changed within the last two seconds may change again within the same second.
  static bool StableFolderTime(const std::string& path, int64_t& modifyTime);

  static constexpr size_t kMaxEntries = 4096;
  std::mutex m_Lock;
  std::unordered_map<std::string, int64_t> m_Missing;  // path -> folder time when found missing
};
