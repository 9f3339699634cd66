// The server's working folder, which relative message-file paths name, is set once at start, so
// the host folder a path was missing in stays the folder it names.
#include "server/MissingFileCache.h"

bool CMissingFileCache::IsKnownMissing(const std::string& path) {
  std::lock_guard<std::mutex> hold(m_Lock);
  auto found = m_Missing.find(path);
  if (found == m_Missing.end()) return false;
  SFolderStamp now;
  if (platform::GetFolderStamp(found->second.m_HostFolder, now) && now == found->second.m_Stamp) return true;
  m_Missing.erase(found);
  return false;
}

void CMissingFileCache::NoteMissing(const std::string& path) {
  SMiss miss;
  if (!platform::FindMissingName(path, miss.m_HostFolder, miss.m_Stamp) || !miss.m_Stamp.IsSettled()) return;
  std::lock_guard<std::mutex> hold(m_Lock);
  if (m_Missing.size() >= kMaxEntries) m_Missing.clear();
  m_Missing[path] = std::move(miss);
}

CMissingFileCache& CMissingFileCache::Instance() {
  static CMissingFileCache cache;
  return cache;
}
