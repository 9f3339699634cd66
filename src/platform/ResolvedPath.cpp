// The walk from a drive's folder: one openat(O_PATH | O_NOFOLLOW) per folder component, the
// case-insensitive lookup done on the descriptor reached so far.
#include "platform/ResolvedPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

namespace {

using platform::EqualsIgnoringAsciiCase;

struct SDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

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

}  // namespace

std::optional<std::string> CResolvedPath::FindEntry(int folderFd, const std::string& name) {
  struct stat st;
  if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  CFd listing(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.IsValid()) return std::nullopt;
  std::unique_ptr<DIR, SDirCloser> dir(fdopendir(listing.Get()));
  if (!dir) return std::nullopt;
  listing.Release();  // the stream owns it now
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view entryName = entry->d_name;
    if (!EqualsIgnoringAsciiCase(entryName, name)) continue;
    if (entryName.find('\\') != std::string_view::npos) continue;
    if (!best || entryName < *best) best = std::string(entryName);
  }
  return best;
}

bool CResolvedPath::Resolve(const std::string& winPath) {
  m_Folder.Reset();
  m_Name.clear();
  m_Exists = false;
  std::optional<SSplitPath> split = CDriveTable::Instance().Split(winPath);
  if (!split) return FailWith(ERROR_PATH_NOT_FOUND);
  CFd folder(open(split->m_RootHostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsValid()) return FailWith(ERROR_PATH_NOT_FOUND);
  m_HostPath = split->m_RootHostPath;
  m_WinPath = split->m_DrivePrefix.empty() ? std::string() : split->m_DrivePrefix + "\\";
  const std::vector<std::string>& parts = split->m_Components;
  if (parts.empty()) {
    m_Folder = std::move(folder);
    m_Name = ".";
    m_Exists = true;
    return true;
  }
  auto append = [this](const std::string& name) {
    m_HostPath += m_HostPath == "/" ? name : "/" + name;
    if (m_WinPath.empty()) return;
    if (m_WinPath.back() != '\\') m_WinPath += '\\';
    m_WinPath += name;
  };
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::optional<std::string> name = FindEntry(folder.Get(), parts[i]);
    if (!name) return FailWith(ERROR_PATH_NOT_FOUND);
    CFd next(openat(folder.Get(), name->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.IsValid()) return FailOnTheWay(folder.Get(), *name, errno);
    folder = std::move(next);
    append(*name);
  }
  std::optional<std::string> last = FindEntry(folder.Get(), parts.back());
  m_Exists = last.has_value();
  m_Name = last.value_or(parts.back());
  append(m_Name);
  m_Folder = std::move(folder);
  return true;
}
