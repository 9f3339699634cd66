// The tree operations while no virtual file system runs: each passes straight to the disk, where a
// tree path is the local path itself. Stateless; main server thread (any thread would do).
#pragma once
#include "accounts/TreeOperations.h"

class CDiskOperations : public CTreeOperations {
 public:
  // The tree's per-directory index file; removed with its directory.
  static constexpr const char* INDEX_FILE_NAME = ".Index.txt";

  bool IsTreeRunning() const override { return false; }
  bool DeleteFile(const CUser* user, const std::string& treePath, bool removeFromDisk) override;
  bool AddFile(const CUser*, const std::string&, int64_t) override { return true; }
  bool RenameFile(const CUser* user, const std::string& treePath, const std::string& newName) override;
  std::string MapToDiskPath(const CUser*, const std::string& treePath) override { return treePath; }
  bool Stat(const std::string& treePath, SFileStatus& status) override;
  bool IsFreeDownload(const std::string&) override { return false; }
  bool IsDuplicate(const std::string&) override { return false; }
  void CountDownload(const std::string&) override {}

  // A directory is removed with its index file, but only when nothing else is in it.
  static bool RemoveDirectoryWithIndex(const std::string& dirPath);
};
