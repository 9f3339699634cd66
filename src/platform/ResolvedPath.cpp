// The walk from a drive's folder. The common case, every folder named in its exact spelling and
// no link on the way, costs one openat2 that refuses any link; anything else takes the walk of one
// openat(O_PATH | O_NOFOLLOW) per folder component, with the case-insensitive lookup done on the
// descriptor reached so far.
#include "platform/ResolvedPath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/AsciiText.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "platform/FolderNameIndex.h"

namespace {

// False once the kernel has said it has no openat2 (or a filter refuses it): then every path is
// walked component by component.
std::atomic<bool> g_HasOpenat2{true};


bool FailWith(int winError) {
  platform::SetLastFsError(winError);
  return false;
}

// Why a folder component could not be entered: a link is refused, anything else that is no folder
// (or vanished meanwhile) is a missing path.
bool FailOnTheWay(int folderFd, const std::string& name, int openError) {
  struct stat st;
  if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return FailWith(ERROR_CANT_RESOLVE_FILENAME);
  if (openError == ENOENT || openError == ENOTDIR) return FailWith(ERROR_PATH_NOT_FOUND);
  platform::SetLastFsErrorFromErrno(openError);
  return false;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts, size_t count) {
  std::string path = root == "/" ? std::string() : root;
  for (size_t i = 0; i < count; ++i) {
    path += '/';
    path += parts[i];
  }
  return path;
}

// Opens a host path in one call that fails on any link on the way (the drive's own path included:
// it is stored as its real path) and on a link as the last component. Invalid when that fails for
// any reason; the walk then decides what the path is.
CFd OpenWithoutLinks(const std::string& hostPath, int openFlags) {
  if (!g_HasOpenat2.load(std::memory_order_relaxed)) return CFd(-1);
  struct open_how how {};
  how.flags = static_cast<__u64>(static_cast<unsigned>(openFlags | O_CLOEXEC | O_NOFOLLOW));
  how.resolve = RESOLVE_NO_SYMLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, hostPath.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) g_HasOpenat2.store(false, std::memory_order_relaxed);
  return CFd(fd);
}

// The folder that the first `count` components name in their exact spelling.
CFd OpenExactFolder(const std::string& root, const std::vector<std::string>& parts, size_t count) {
  if (count == 0) return CFd(-1);
  return OpenWithoutLinks(JoinHost(root, parts, count), O_PATH | O_DIRECTORY);
}

}  // namespace

CFd CResolvedPath::OpenExact(const std::string& winPath, int openFlags, std::string& hostPath) {
  std::optional<SSplitPath> split = CDriveTable::Instance().Split(winPath);
  if (!split || split->m_Components.empty()) return CFd(-1);
  std::string path = JoinHost(split->m_RootHostPath, split->m_Components, split->m_Components.size());
  CFd fd = OpenWithoutLinks(path, openFlags);
  if (fd.IsValid()) hostPath = std::move(path);
  return fd;
}

std::optional<std::string> CResolvedPath::FindEntry(int folderFd, const std::string& name) {
  return FindEntry(folderFd, name, nullptr);
}

std::optional<std::string> CResolvedPath::FindEntry(int folderFd, const std::string& name,
                                                    struct stat* exactStatus) {
  struct stat st;
  if (fstatat(folderFd, name.c_str(), exactStatus ? exactStatus : &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  return CFolderNameIndex::Instance().Find(folderFd, name);
}

bool CResolvedPath::Resolve(const std::string& winPath) {
  m_Folder.Reset();
  m_Name.clear();
  m_Exists = false;
  m_HasStatus = false;
  m_ExactWalk = false;
  std::optional<SSplitPath> split = CDriveTable::Instance().Split(winPath);
  if (!split) return FailWith(ERROR_PATH_NOT_FOUND);
  m_HostPath = split->m_RootHostPath;
  m_WinPath = split->m_DrivePrefix.empty() ? std::string() : split->m_DrivePrefix + "\\";
  const std::vector<std::string>& parts = split->m_Components;
  if (parts.empty()) {
    m_Folder.Reset(open(m_HostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_Folder.IsValid()) return FailWith(ERROR_PATH_NOT_FOUND);
    m_Name = ".";
    m_Exists = true;
    return true;
  }
  m_Folder = OpenExactFolder(split->m_RootHostPath, parts, parts.size() - 1);
  if (m_Folder.IsValid()) {
    for (size_t i = 0; i + 1 < parts.size(); ++i) Append(parts[i]);
    m_ExactWalk = true;
  } else if (!WalkFolders(split->m_RootHostPath, parts)) {
    m_Folder.Reset();
    return false;
  }
  std::optional<std::string> last = FindEntry(m_Folder.Get(), parts.back(), &m_Status);
  m_Exists = last.has_value();
  m_HasStatus = m_Exists && *last == parts.back();
  m_Name = last.value_or(parts.back());
  Append(m_Name);
  return true;
}

void CResolvedPath::Append(const std::string& name) {
  m_HostPath += m_HostPath == "/" ? name : "/" + name;
  if (m_WinPath.empty()) return;
  if (m_WinPath.back() != '\\') m_WinPath += '\\';
  m_WinPath += name;
}

// Every component but the last, one at a time from the drive's folder: the exact name first, else
// the case-blind match; a link or anything but a folder on the way ends the walk.
bool CResolvedPath::WalkFolders(const std::string& root, const std::vector<std::string>& parts) {
  CFd folder(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsValid()) return FailWith(ERROR_PATH_NOT_FOUND);
  constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string name = parts[i];
    CFd next(openat(folder.Get(), name.c_str(), kFolderFlags));
    if (!next.IsValid() && errno == ENOENT) {
      std::optional<std::string> match = CFolderNameIndex::Instance().Find(folder.Get(), name);
      if (!match) return FailWith(ERROR_PATH_NOT_FOUND);
      name = *match;
      next.Reset(openat(folder.Get(), name.c_str(), kFolderFlags));
    }
    if (!next.IsValid()) return FailOnTheWay(folder.Get(), name, errno);
    folder = std::move(next);
    Append(name);
  }
  m_Folder = std::move(folder);
  m_ExactWalk = parts.size() == 1;  // only the drive's folder, opened as configured
  return true;
}
