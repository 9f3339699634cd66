// The order of the steps is the whole point: nothing replaces a name before the content it will
// carry is on disk, and the only step that changes what the file's name holds is one rename(2).
#include "platform/DurableWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/DriveTable.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

bool Fail(int err, const std::string& hostPath = "") {
  SetLastFsErrorFromErrno(err, hostPath);
  return false;
}

std::optional<std::string> Resolve(const std::string& winPath) {
  std::optional<std::string> host = CDriveTable::Instance().ToHostPath(winPath);
  if (!host) SetLastFsError(ERROR_PATH_NOT_FOUND);
  return host;
}

std::string FolderOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

bool IsMissing(const std::string& hostPath) {
  struct stat st;
  return lstat(hostPath.c_str(), &st) != 0 && errno == ENOENT;
}

// link(2) refuses these on disks that keep no hard links (or no more of them); a copy does there.
bool LinksUnsupported(int err) { return err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS; }

// A hard link, else a flushed copy written under a temporary name and renamed into place.
bool LinkOrCopy(const std::string& fromHost, const std::string& toHost) {
  if (link(fromHost.c_str(), toHost.c_str()) == 0) return true;
  if (!LinksUnsupported(errno)) return Fail(errno, toHost);
  struct stat st;
  if (stat(fromHost.c_str(), &st) != 0) return Fail(errno, fromHost);
  std::string content;
  return ReadHostFile(fromHost, content) && WriteHostFileAtomically(toHost, content, st.st_mode & 07777);
}

bool CreateTemporary(const std::string& tempHost, mode_t mode, CFd& fd) {
  // A leftover of an earlier save that was killed; removed so that the exclusive create below
  // never writes through a link someone put under this name. What cannot be removed makes the
  // create fail.
  unlink(tempHost.c_str());
  fd.Reset(open(tempHost.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.IsValid()) return Fail(errno, tempHost);
  // The umask may have taken bits away; the file gets exactly the mode asked for.
  if (fchmod(fd.Get(), mode) != 0) return Fail(errno, tempHost);
  return true;
}

bool WriteTemporary(CFd& fd, const std::string& content) {
  if (!WriteAll(fd.Get(), content)) return false;
  if (fsync(fd.Get()) != 0) return Fail(errno);
  if (close(fd.Release()) != 0) return Fail(errno);
  return true;
}

bool KeepBackup(const std::string& host, const std::string& backupHost, mode_t mode) {
  if (IsMissing(host)) return true;  // a first save has nothing to keep
  // The backup holds the same accounts as the file: it gets the same private mode. A file of
  // another owner keeps its bits, which only the owner can change; the save goes on.
  chmod(host.c_str(), mode);
  if (unlink(backupHost.c_str()) != 0 && errno != ENOENT) return Fail(errno, backupHost);
  return LinkOrCopy(host, backupHost);
}

}  // namespace

EReplaceResult ReplaceFileKeepingBackup(const std::string& winPath, const std::string& content,
                                        const std::string& tempWinPath, const std::string& backupWinPath,
                                        unsigned mode) {
  std::optional<std::string> host = Resolve(winPath);
  std::optional<std::string> tempHost = host ? Resolve(tempWinPath) : std::nullopt;
  std::optional<std::string> backupHost = tempHost ? Resolve(backupWinPath) : std::nullopt;
  if (!backupHost) return EReplaceResult::CannotCreateTemporary;
  mode_t bits = static_cast<mode_t>(mode & 07777);

  CFd fd;
  if (!CreateTemporary(*tempHost, bits, fd)) return EReplaceResult::CannotCreateTemporary;
  if (!WriteTemporary(fd, content)) {
    unlink(tempHost->c_str());
    return EReplaceResult::CannotWriteTemporary;
  }
  if (!KeepBackup(*host, *backupHost, bits)) {
    unlink(tempHost->c_str());
    return EReplaceResult::CannotKeepBackup;
  }
  if (rename(tempHost->c_str(), host->c_str()) != 0) {
    Fail(errno, *host);
    unlink(tempHost->c_str());
    return EReplaceResult::CannotReplace;
  }
  if (!FlushHostFolder(FolderOf(*host))) return EReplaceResult::CannotFlushFolder;
  return EReplaceResult::Done;
}

bool RestoreFile(const std::string& fromWinPath, const std::string& toWinPath, bool keepSource) {
  std::optional<std::string> from = Resolve(fromWinPath);
  std::optional<std::string> to = from ? Resolve(toWinPath) : std::nullopt;
  if (!to) return false;
  if (!IsMissing(*to)) {
    SetLastFsError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (keepSource) {
    if (!LinkOrCopy(*from, *to)) return false;
  } else if (rename(from->c_str(), to->c_str()) != 0) {
    return Fail(errno, *from);
  }
  return FlushHostFolder(FolderOf(*to));
}

bool FlushHostFolder(const std::string& hostFolder) {
  CFd folder(open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsValid()) return Fail(errno, hostFolder);
  if (fsync(folder.Get()) != 0 && errno != EINVAL) return Fail(errno);
  return true;
}

}  // namespace platform
