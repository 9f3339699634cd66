// File-system calls on Windows-form paths, answering with Windows error numbers (the log texts and
// the reply choices are keyed on them): attributes, directory and file operations, free space,
// drive type and label, the working directory. Each call walks its path from the drive's folder on
// descriptors (CResolvedPath) and acts on the folder it reached:
// an unresolvable path fails with ERROR_PATH_NOT_FOUND, a symbolic link on the way with
// ERROR_CANT_RESOLVE_FILENAME, and a link as the last component is acted on as itself (deleted,
// renamed, removed as a folder link) or refused by calls that would open it. Thread-safe; the last
// error is kept per thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class CResolvedPath;

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Windows error numbers that callers test for.
constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_PATH_NOT_FOUND = 3;
constexpr int ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_INVALID_HANDLE = 6;
constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int ERROR_NOT_SAME_DEVICE = 17;
constexpr int ERROR_NO_MORE_FILES = 18;
constexpr int ERROR_GEN_FAILURE = 31;
constexpr int ERROR_SHARING_VIOLATION = 32;
constexpr int ERROR_HANDLE_DISK_FULL = 39;
constexpr int ERROR_FILE_EXISTS = 80;
constexpr int ERROR_INVALID_PARAMETER = 87;
constexpr int ERROR_DIR_NOT_EMPTY = 145;
constexpr int ERROR_ALREADY_EXISTS = 183;
constexpr int ERROR_DISK_FULL = 112;
constexpr int ERROR_INVALID_NAME = 123;
constexpr int ERROR_MOD_NOT_FOUND = 126;
constexpr int ERROR_BUSY = 170;
constexpr int ERROR_FILENAME_EXCED_RANGE = 206;
constexpr int ERROR_FILE_TOO_LARGE = 223;
constexpr int ERROR_DIRECTORY = 267;
constexpr int ERROR_IO_DEVICE = 1117;
constexpr int ERROR_CANT_RESOLVE_FILENAME = 1921;

struct SFileStatus {
  uint32_t m_Attributes = 0;
  uint64_t m_Size = 0;
  int64_t m_ModifyTime = 0;  // seconds since 1970, UTC
  int64_t m_AccessTime = 0;
  int64_t m_CreateTime = 0;  // the host's change time
  bool m_IsSymlink = false;  // the path itself is a symbolic link (its attributes are the target's)
  uint64_t m_Device = 0;     // with m_Inode, which file this is (for a link: its target)
  uint64_t m_Inode = 0;
};

// A path's last component seen without following any link.
struct SPathLook {
  std::string m_WinPath;     // the path with each existing component as the disk spells it
  bool m_Exists = false;
  bool m_IsSymlink = false;
  // A link's target in Windows form; nothing when no drive covers it or it cannot be read.
  std::optional<std::string> m_LinkTarget;
};

// The state of a folder's entries: adding, removing or renaming an entry changes it.
struct SFolderStamp {
  uint64_t m_Device = 0;
  uint64_t m_Inode = 0;
  int64_t m_ChangeNs = 0;
  int64_t m_ModifyNs = 0;
  int64_t m_TakenNs = 0;  // the clock when the stamp was taken; not part of the state
  bool operator==(const SFolderStamp& other) const {
    return m_Device == other.m_Device && m_Inode == other.m_Inode && m_ChangeNs == other.m_ChangeNs &&
           m_ModifyNs == other.m_ModifyNs;
  }
  // True when the next change of the entries is sure to change the stamp: on kernels whose file
  // times come from a coarse clock, a change in the same tick as the last one may keep its time.
  bool IsSettled() const;
};

namespace platform {

// directory: a directory; read-only: the server may not write it; hidden: the name begins with
// "." (not "." and ".." themselves, nor a drive's root); system: neither a regular file nor a
// directory; temporary never; NORMAL when none applies. A symbolic link reports its target's
// attributes and sets m_IsSymlink; a dangling link reports itself (system). The size of anything
// but a regular file is 0.
uint32_t GetFileAttributes(const std::string& winPath);
// Without probeReadOnly the read-only attribute is never set: it costs a write-access check that a
// caller deciding only about reading does not need.
bool GetFileStatus(const std::string& winPath, SFileStatus& status, bool probeReadOnly = true);
// Walks the path like every call here; false (with the last error) only when the walk fails. A
// missing last component is no failure: m_Exists tells.
bool LookAtPath(const std::string& winPath, SPathLook& look);
// One walk for the common path: true when every component exists as written (the last may be
// missing in any spelling) and none is a symbolic link. Then `exists` tells whether the last
// component exists and `status` is what GetFileStatus without probeReadOnly gives. False (nothing
// filled) for anything else; the caller then looks at the path component by component.
bool LookAtPlainPath(const std::string& winPath, bool& exists, SFileStatus& status);
// Walks the path like every call here; when its last component is missing, tells the host path
// of the folder that the walk reached and the stamp of that folder taken before the name was
// last looked for, so that any later change of the folder shows in its stamp. False when the walk
// fails or the name exists.
bool FindMissingName(const std::string& winPath, std::string& hostFolder, SFolderStamp& stamp);
// The stamp of a host folder now, from one stat of its path; false when it cannot be read.
bool GetFolderStamp(const std::string& hostFolder, SFolderStamp& stamp);
bool CreateDirectory(const std::string& winPath);
bool RemoveDirectory(const std::string& winPath);
// A file that a CFile of this process holds open cannot be deleted or moved
// (ERROR_SHARING_VIOLATION), so a file in transfer is never deleted under it.
bool DeleteFile(const std::string& winPath);
// Fails with ERROR_ALREADY_EXISTS if `to` exists, unless `to` names the same file in another letter
// case (a case-only rename). A file moves across disks by copy and delete; a folder does not.
bool MoveFile(const std::string& fromWinPath, const std::string& toWinPath);
// Moves the regular file `from` over `to` in one step (a reader sees the old file or the new one,
// never neither): an existing `to` is replaced, keeping its name's letter case and its permission
// bits. Both must be in one folder's disk. A file that a CFile of this process holds open is
// neither moved nor replaced (ERROR_SHARING_VIOLATION); a folder is never replaced.
bool ReplaceFile(const std::string& fromWinPath, const std::string& toWinPath);
// Copies a regular file with its modification time and mode. With failIfExists an existing `to`
// fails with ERROR_FILE_EXISTS.
bool CopyFile(const std::string& fromWinPath, const std::string& toWinPath, bool failIfExists);
bool SetFileTime(const std::string& winPath, int64_t modifyTime);
// Free bytes for an unprivileged user and total bytes of the disk holding the path.
bool GetDiskFreeSpace(const std::string& winPath, uint64_t& freeBytes, uint64_t& totalBytes);
// From the drive table; DRIVE_NO_ROOT_DIR for an unknown letter.
int GetDriveType(const std::string& winPath);
bool GetVolumeLabel(const std::string& winPath, std::string& label);
// Windows form; empty (ERROR_PATH_NOT_FOUND) when the working directory lies outside every drive.
std::string GetCurrentDirectory();
bool SetCurrentDirectory(const std::string& winPathOrHostPath);  // a host path begins with "/"
// Reads a whole regular file, walked like the calls above: no link is followed.
bool ReadWholeFile(const std::string& winPath, std::string& content);
// Reads or replaces a whole file; the write goes to a temporary file that is flushed to disk and
// renamed over the old one, and the folder is flushed after the rename, so a crash never leaves
// half a file. With KEEP_FILE_MODE the new file keeps the old one's permission bits (a new file
// gets the umask's); any other mode is set exactly, on the temporary file from its creation on. A
// symbolic link is followed, so the link itself stays.
constexpr unsigned KEEP_FILE_MODE = ~0u;
bool WriteFileAtomically(const std::string& winPath, const std::string& content, unsigned mode = KEEP_FILE_MODE);
// The Windows error number of the calling thread's last failed call above.
int GetLastFsError();
void SetLastFsError(int winError);

// Host-path forms, for the rest of the platform layer; the server itself speaks Windows paths.
// errno to Windows error number, from one table. With a host path, ENOENT becomes
// ERROR_PATH_NOT_FOUND when the path's folder is missing too, ERROR_FILE_NOT_FOUND otherwise.
int WinErrorFromErrno(int err, const std::string& hostPath = "");
void SetLastFsErrorFromErrno(int err, const std::string& hostPath = "");
// Status of a walked path (a drive's folder is never hidden), or of an entry `name` of the open
// directory dirFd.
bool GetFileStatusAt(const CResolvedPath& path, SFileStatus& status, bool probeReadOnly = true);
bool GetHostFileStatusAt(int dirFd, const std::string& name, SFileStatus& status, bool probeReadOnly = true);
bool ReadHostFile(const std::string& hostPath, std::string& content);
// Writes every byte to an open descriptor, going on after interruptions; false with the thread's
// last error set.
bool WriteAll(int fd, const std::string& content);
bool WriteHostFileAtomically(const std::string& hostPath, const std::string& content,
                             unsigned mode = KEEP_FILE_MODE);

}  // namespace platform
