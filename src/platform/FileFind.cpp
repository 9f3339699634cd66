// Find-first/find-next over one host directory. "." and ".." come first, so listings show them at
// the top and callers that skip them need no second look at the rest.
#include "platform/FileFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/Fd.h"
#include "platform/ResolvedPath.h"
#include "platform/Wildcard.h"

namespace {

struct SDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Splits "C:\dir\*.txt" into "C:\dir" and "*.txt"; a bare pattern searches the working directory.
void SplitPattern(const std::string& winPattern, std::string& folder, std::string& pattern) {
  size_t sep = winPattern.find_last_of('\\');
  bool hasDrive = winPattern.size() >= 2 && winPattern[1] == ':';
  if (sep == std::string::npos) {
    folder = hasDrive ? winPattern.substr(0, 2) + "\\" : ".";
    pattern = hasDrive ? winPattern.substr(2) : winPattern;
    return;
  }
  folder = winPattern.substr(0, sep + 1);  // keeping the "\" makes "C:\" and "\" roots
  pattern = winPattern.substr(sep + 1);
}

bool FindOne(const CResolvedPath& path, SFindData& data) {
  if (!platform::GetFileStatusAt(path, data.m_Status)) return false;
  data.m_Name = path.Name();
  return true;
}

}  // namespace

struct CFileFind::SImpl {
  std::unique_ptr<DIR, SDirCloser> m_Dir;  // empty when a single exact name was found
  std::string m_Pattern;
  std::vector<std::string> m_Pending;  // "." and "..", reported before the directory's entries
  size_t m_NextPending = 0;
  bool m_ProbeReadOnly = true;

  bool Report(const std::string& name, SFindData& data) {
    // An entry that vanished since readdir is simply not reported.
    if (!platform::GetHostFileStatusAt(dirfd(m_Dir.get()), name, data.m_Status, m_ProbeReadOnly)) return false;
    data.m_Name = name;
    return true;
  }

  bool Next(SFindData& data) {
    while (m_NextPending < m_Pending.size()) {
      if (Report(m_Pending[m_NextPending++], data)) return true;
    }
    if (!m_Dir) return false;
    while (const dirent* entry = readdir(m_Dir.get())) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (name.find('\\') != std::string::npos) continue;
      if (!platform::MatchWildcard(m_Pattern, name)) continue;
      if (Report(name, data)) return true;
    }
    return false;
  }
};

CFileFind::CFileFind() = default;

CFileFind::~CFileFind() = default;

bool CFileFind::FindFirst(const std::string& winPattern, SFindData& data) {
  Close();
  std::string folderPath, pattern;
  SplitPattern(winPattern, folderPath, pattern);
  CResolvedPath folder;
  if (!folder.Resolve(folderPath)) return false;
  if (!folder.Exists()) {
    platform::SetLastFsError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (pattern.empty()) {
    platform::SetLastFsError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!HasWildcard(pattern) && pattern != "." && pattern != "..") {
    // One name: the same walk and lookup as any path, so FindFirst agrees with Open.
    CResolvedPath one;
    if (!one.Resolve(winPattern) || !FindOne(one, data)) return false;
    m_Impl = std::make_unique<SImpl>();
    return true;
  }
  // O_NOFOLLOW: a folder that is a link is not listed through.
  CFd fd(openat(folder.Folder(), folder.Name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsValid()) {
    int err = errno;
    SFileStatus status;
    bool isLink = platform::GetHostFileStatusAt(folder.Folder(), folder.Name(), status, false) && status.m_IsSymlink;
    platform::SetLastFsError(isLink                               ? ERROR_CANT_RESOLVE_FILENAME
                             : err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                               : platform::WinErrorFromErrno(err));
    return false;
  }
  auto impl = std::make_unique<SImpl>();
  impl->m_Dir.reset(fdopendir(fd.Get()));
  if (!impl->m_Dir) {
    platform::SetLastFsErrorFromErrno(errno);
    return false;
  }
  fd.Release();  // the stream owns it now
  impl->m_Pattern = pattern;
  impl->m_ProbeReadOnly = m_ProbeReadOnly;
  if (!folder.IsDriveFolder() && !CDriveTable::Instance().IsDriveRoot(folder.HostPath())) {
    for (const char* dots : {".", ".."}) {
      if (platform::MatchWildcard(pattern, dots)) impl->m_Pending.emplace_back(dots);
    }
  }
  if (!impl->Next(data)) {
    platform::SetLastFsError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  m_Impl = std::move(impl);
  return true;
}

bool CFileFind::FindNext(SFindData& data) {
  if (!m_Impl || !m_Impl->Next(data)) {
    platform::SetLastFsError(ERROR_NO_MORE_FILES);
    return false;
  }
  return true;
}

void CFileFind::Close() { m_Impl.reset(); }
