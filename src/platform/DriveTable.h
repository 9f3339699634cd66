// Maps Windows-form paths ("C:\ftp\pub", ".\VezOvazor.ini") to host paths and back. Drive letters
// come from the ini section [Drives] (key = letter, value = HOSTPATH[,TYPE[,LABEL]]); without a C
// key, C: is the host root. Each component resolves without regard to ASCII case: the exact name
// when it exists, else the first entry (byte order) equal to it ignoring case. Process-wide;
// loaded once at start-up, read-only afterwards, so any thread may resolve.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Drive types: what GetDriveType returns and what the TYPE names of [Drives] map to.
constexpr int DRIVE_UNKNOWN = 0;
constexpr int DRIVE_NO_ROOT_DIR = 1;
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;

// The longest Windows path the server handles ("C:\" plus the rest): the longest path an entry of
// the account database holds.
constexpr size_t WIN_PATH_MAX = 259;

struct SDrive {
  char m_Letter = 'C';     // upper case
  std::string m_HostPath;  // absolute, without a trailing "/" (the root is "/")
  int m_Type = DRIVE_FIXED;
  std::string m_Label;
};

// A Windows path split for a walk from its drive's folder: the folder, and the components below it
// with "." and ".." already applied to the text.
struct SSplitPath {
  std::string m_RootHostPath;  // the drive's folder; "/" for a relative path outside every drive
  std::string m_DrivePrefix;   // "C:" as the path names the drive; empty outside every drive
  std::vector<std::string> m_Components;
};

class CDriveTable {
 public:
  // Starts with C: = "/" until SetDrives (or platform::LoadDrives) replaces it.
  static CDriveTable& Instance();

  // One [Drives] entry, key = letter, value = HOSTPATH[,TYPE[,LABEL]] (the label is everything after
  // the second comma). Nothing, and a line in `problems`, for a bad letter or type ("Drive %c:
  // unknown type %s.") or a missing folder ("Drive %c: folder %s not found."). The folder is
  // stored as its real path, so the working directory (always real) maps back.
  static std::optional<SDrive> ParseDrive(const std::string& key, const std::string& value,
                                          std::vector<std::string>* problems);
  // Replaces the table with exactly these drives (no implicit C:); tests and LoadDrives use it.
  void SetDrives(std::vector<SDrive> drives);
  const SDrive* Find(char letter) const;
  std::vector<SDrive> Drives() const;  // sorted by letter
  std::string LogicalDrives() const;   // the letters, sorted, e.g. "CD"

  // Windows path (absolute "X:\...", "\..." on the current drive, or relative to the working
  // directory) to a host path. "." and ".." apply to the text first and never climb above the
  // drive's root. The last component need not exist (it keeps its spelling); a missing middle
  // component also keeps its spelling. Nothing when the drive is unknown, a component holds a "/",
  // or the absolute Windows form exceeds WIN_PATH_MAX. When the working directory lies outside
  // every drive, a relative path resolves against it on the host, never above "/". The result is
  // a name, checked with lstat and followed through links: the file operations on client paths
  // walk descriptors instead (CResolvedPath); this form serves the logs, profiles and programs
  // that the operator configures.
  std::optional<std::string> ToHostPath(const std::string& winPath) const;
  // The same path split at its drive's folder, for the platform's walk on descriptors; nothing in
  // the same cases as ToHostPath.
  std::optional<SSplitPath> Split(const std::string& winPath) const;
  // Host path (absolute) to Windows form using the drive whose folder is the longest prefix;
  // nothing when no drive covers it, a name holds a backslash, or the result exceeds WIN_PATH_MAX.
  std::optional<std::string> ToWindowsPath(const std::string& hostPath) const;
  // A path beginning with "/" is a host path and comes back as is; anything else is Windows form.
  std::optional<std::string> HostPathOf(const std::string& winOrHostPath) const;
  // True when the host folder is the root folder of some drive.
  bool IsDriveRoot(const std::string& hostPath) const;

 private:
  std::optional<SSplitPath> SplitDrivePath(const std::string& winPath) const;
  std::optional<SSplitPath> SplitRelative(const std::string& winPath) const;

  std::vector<SDrive> m_Drives;  // sorted by letter
};
