// stat(2) follows links, which is what the callers want: a link to a folder is that folder.
#include "platform/FileId.h"

#include <sys/stat.h>

#include <optional>

#include "platform/DriveTable.h"

namespace platform {
namespace {

// A path holds at most this many folders above the working directory (PATH_MAX / 2).
constexpr int kMaxDepth = 2048;

bool HostFileId(const std::string& hostPath, SFileId& id) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return false;
  id.m_Device = static_cast<uint64_t>(st.st_dev);
  id.m_Inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace

bool GetFileId(const std::string& winOrHostPath, SFileId& id) {
  std::optional<std::string> host = CDriveTable::Instance().HostPathOf(winOrHostPath);
  return host && HostFileId(*host, id);
}

std::vector<SFileId> GetWorkingDirectoryChain() {
  std::vector<SFileId> chain;
  std::string path = ".";
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    SFileId id;
    if (!HostFileId(path, id)) break;
    // The root is its own parent.
    if (!chain.empty() && chain.back() == id) break;
    chain.push_back(id);
    path += "/..";
  }
  return chain;
}

}  // namespace platform
