#include "server/MissingFileCache.h"

#include <ctime>

#include "platform/FileSystem.h"

bool CMissingFileCache::StableFolderTime(const std::string& path, int64_t& modifyTime) {
  size_t slash = path.rfind('\\');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
  if (folder.empty()) folder = "\\";
  SFileStatus status;
  if (!platform::GetFileStatus(folder, status)) return false;
  modifyTime = status.m_ModifyTime;
  return modifyTime <= static_cast<int64_t>(std::time(nullptr)) - 2;
}

bool CMissingFileCache::IsKnownMissing(const std::string& path) {
  std::lock_guard<std::mutex> hold(m_Lock);
  auto found = m_Missing.find(path);
  if (found == m_Missing.end()) return false;
  int64_t folderTime = 0;
  if (StableFolderTime(path, folderTime) && folderTime == found->second) return true;
  m_Missing.erase(found);
  return false;
}

void CMissingFileCache::NoteMissing(const std::string& path) {
  int64_t folderTime = 0;
  if (!StableFolderTime(path, folderTime)) return;
  std::lock_guard<std::mutex> hold(m_Lock);
  if (m_Missing.size() >= kMaxEntries) m_Missing.clear();
  m_Missing[path] = folderTime;
}

CMissingFileCache& CMissingFileCache::Instance() {
  static CMissingFileCache cache;
  return cache;
}
