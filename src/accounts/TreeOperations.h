// The operations through which the server changes or asks the virtual file system about files:
// delete, add, rename, map to a disk path, status, free download, duplicate, count download. While
// no tree runs, the installed operations are the disk pass-through (DiskOperations); the tree
// installs its own when it starts, and no caller changes. The interface lives with the accounts,
// which call the tree through it; the tree is built above the accounts (its nodes name their
// owners) and implements it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/FileSystem.h"

class CUser;

class CTreeOperations {
 public:
  virtual ~CTreeOperations() = default;

  virtual bool IsTreeRunning() const = 0;
  // CvfSys::DeleteFile, account form: the node at treePath is removed for user (with its disk
  // entry when removeFromDisk). False when refused; after a failed disk removal
  // platform::GetLastFsError() tells why.
  virtual bool DeleteFile(const CUser* user, const std::string& treePath, bool removeFromDisk) = 0;
  // Registers a disk entry that was just created (upload, new directory) with user as its owner;
  // a positive size replaces the size on disk.
  virtual bool AddFile(const CUser* user, const std::string& diskPath, int64_t size) = 0;
  // Renames the node at treePath to newName within its own directory. newName is one name: a
  // separator, a colon, "." or ".." is refused.
  virtual bool RenameFile(const CUser* user, const std::string& treePath, const std::string& newName) = 0;
  // The disk path that treePath stands for, also for a last component that does not exist yet
  // (MKD, STOR); empty when it cannot be mapped.
  virtual std::string MapToDiskPath(const CUser* user, const std::string& treePath) = 0;
  // The status of treePath's disk entry; false when there is none.
  virtual bool Stat(const std::string& treePath, SFileStatus& status) = 0;
  // The node's file is marked free to download (ratios do not count it).
  virtual bool IsFreeDownload(const std::string& treePath) = 0;
  // The last component of path names some file of the tree, and no file of that name is a dupe
  // exception.
  virtual bool IsDuplicate(const std::string& path) = 0;
  // One more download of the file whose disk path this is; nothing when the tree does not know it.
  virtual void CountDownload(const std::string& diskPath) = 0;
};

// The installed operations; the disk pass-through when none is installed. The pointer is borrowed:
// the installer keeps the object alive until it installs nullptr again. Main server thread only,
// where both the callers and the tree's start and stop run.
CTreeOperations& TreeOperations();
void SetTreeOperations(CTreeOperations* operations);
