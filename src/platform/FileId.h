// Identity of a file or folder on the host (device and inode), so that the server can tell whether
// two paths name the same place whatever drive letter, letter case or link led to each. Any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SFileId {
  uint64_t m_Device = 0;
  uint64_t m_Inode = 0;
  bool operator==(const SFileId&) const = default;
};

namespace platform {

// The file or folder that a Windows-form path (or a host path beginning with "/") names, links
// followed. False when it does not exist or cannot be named.
bool GetFileId(const std::string& winOrHostPath, SFileId& id);
// The working directory and every folder above it up to the host's root, nearest first; empty when
// the working directory cannot be read.
std::vector<SFileId> GetWorkingDirectoryChain();

}  // namespace platform
