// Without a tree there are no owners, links or counters: delete and rename act on the disk entry,
// and the questions only the tree can answer are answered "no".
#include "accounts/DiskOperations.h"

#include "host/Text.h"
#include "platform/FileFind.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Only the entries "." and ".." and the index file.
bool HoldsOnlyIndex(const std::string& dirPath, bool& hasIndex) {
  hasIndex = false;
  CFileFind find;
  SFindData data;
  for (bool more = find.FindFirst(dirPath + "\\*", data); more; more = find.FindNext(data)) {
    if (data.m_Name == "." || data.m_Name == "..") continue;
    if (!EqualNoCase(data.m_Name, CDiskOperations::INDEX_FILE_NAME)) return false;
    hasIndex = true;
  }
  return true;
}

bool IsOneName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

bool CDiskOperations::RemoveDirectoryWithIndex(const std::string& dirPath) {
  bool hasIndex = false;
  // The index holds the owners, modes and comments of the directory's entries: removing it from
  // a directory that then stays (not empty) would lose them, so a full directory is refused first.
  if (!HoldsOnlyIndex(dirPath, hasIndex)) {
    platform::SetLastFsError(ERROR_DIR_NOT_EMPTY);
    return false;
  }
  if (hasIndex && !platform::DeleteFile(dirPath + "\\" + INDEX_FILE_NAME)) return false;
  return platform::RemoveDirectory(dirPath);
}

bool CDiskOperations::DeleteFile(const CUser*, const std::string& treePath, bool removeFromDisk) {
  // Without a tree the disk entry is all there is; a caller that keeps the disk entry has nothing
  // to remove.
  if (!removeFromDisk) return true;
  SFileStatus status;
  if (!platform::GetFileStatus(treePath, status)) return false;
  if (status.m_Attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryWithIndex(treePath);
  return platform::DeleteFile(treePath);
}

bool CDiskOperations::RenameFile(const CUser*, const std::string& treePath, const std::string& newName) {
  // A name with a separator would move the entry into another directory than its own.
  std::string dir = DirectoryOf(treePath);
  if (!IsOneName(newName) || dir.empty()) {
    platform::SetLastFsError(ERROR_INVALID_NAME);
    return false;
  }
  return platform::MoveFile(treePath, dir + "\\" + newName);
}

bool CDiskOperations::Stat(const std::string& treePath, SFileStatus& status) {
  return platform::GetFileStatus(treePath, status);
}
