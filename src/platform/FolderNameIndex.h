// The case-blind look-up of one name in a folder, and an index that spares large folders a full
// read for every name that is not there. Clients name files in any letter case, so a name missing
// in its exact spelling is searched among all entries; in a folder of 200,000 entries that read
// takes a fifth of a second on the thread that asked, and a client asking again and again for a
// missing name would stall everyone else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The entry of the folder that equals `name` ignoring ASCII case: the first such entry in byte
// order. Names holding a backslash cannot be written in a Windows path and never match. Reads the
// whole folder; nothing when it cannot be read.
std::optional<std::string> ScanFolderForName(int folderFd, std::string_view name);

}  // namespace platform

// Per folder (device and inode), every entry name sorted by its case-folded form, built by the
// scan of a large folder and used while the folder's change time stays the same: adding, removing
// or renaming an entry changes it, so the next look-up sees the change. Holds a few folders and a
// bounded number of names; the least recently used folder goes first. Thread-safe: listing workers
// resolve paths too.
class CFolderNameIndex {
 public:
  static constexpr size_t kDefaultMinEntries = 1000;
  static constexpr size_t kDefaultMaxFolders = 4;
  static constexpr size_t kDefaultMaxBytes = 64u << 20;

  // Folders with fewer than minEntries entries are only scanned: their read is cheap. maxBytes
  // bounds the names of all folders held together; a folder larger than that alone is scanned.
  explicit CFolderNameIndex(size_t minEntries = kDefaultMinEntries, size_t maxFolders = kDefaultMaxFolders,
                            size_t maxBytes = kDefaultMaxBytes);
  ~CFolderNameIndex();
  CFolderNameIndex(const CFolderNameIndex&) = delete;
  CFolderNameIndex& operator=(const CFolderNameIndex&) = delete;

  // The same answer as platform::ScanFolderForName. folderFd may be an O_PATH descriptor.
  std::optional<std::string> Find(int folderFd, std::string_view name);
  // How many times a folder was read so far (each read counts once, whatever its size).
  uint64_t Scans() const;
  void Clear();

  static CFolderNameIndex& Instance();

 private:
  struct SStamp {
    uint64_t m_Device = 0;
    uint64_t m_Inode = 0;
    int64_t m_ChangeNs = 0;
    int64_t m_ModifyNs = 0;
    bool operator==(const SStamp&) const = default;
  };
  class CIndex;

  std::shared_ptr<const CIndex> Lookup(const SStamp& stamp);
  void Keep(std::shared_ptr<const CIndex> index);

  const size_t m_MinEntries;
  const size_t m_MaxFolders;
  const size_t m_MaxBytes;
  mutable std::mutex m_Lock;
  std::list<std::shared_ptr<const CIndex>> m_Folders;  // most recently used first
  size_t m_Bytes = 0;
  uint64_t m_Scans = 0;
};
