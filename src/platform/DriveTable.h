// Maps Windows-form paths ("C:\ftp\pub", ".\VezOvazor.ini") to host paths and back. Drive letters
// come from the ini section [Drives] (key = letter, value = HOSTPATH[,TYPE[,LABEL]]); without a C
// key, C: is the host root. Each component resolves without regard to ASCII case: the exact name
// when it exists, else the first entry (byte order) equal to it ignoring case. Process-wide;
// loaded once at start-up, read-only afterwards, so any thread may resolve.
#pragma once
#include <optional>
#include <string>
#include <vector>

// Drive types, with the old numbering.
constexpr int DRIVE_UNKNOWN = 0;
constexpr int DRIVE_NO_ROOT_DIR = 1;
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;

struct SDrive {
  char m_Letter = 'C';       // upper case
  std::string m_HostPath;    // absolute, without a trailing "/" (the root is "/")
  int m_Type = DRIVE_FIXED;
  std::string m_Label;
};

class CDriveTable {
 public:
  static CDriveTable& Instance();

  // Reads [Drives] of the host ini file. A drive whose folder is missing stays absent and adds a
  // line "Drive %c: folder %s not found." to `problems`.
  void Load(const std::string& hostIniPath, std::vector<std::string>* problems = nullptr);
  void SetDrives(std::vector<SDrive> drives);  // replaces the table; tests and Load use it
  const SDrive* Find(char letter) const;
  std::vector<SDrive> Drives() const;          // sorted by letter
  std::string LogicalDrives() const;           // the letters, sorted, e.g. "CD"

  // Windows path (absolute "X:\...", or relative to the working directory) to a host path. The
  // last component need not exist (it keeps its spelling); a missing middle component also keeps
  // its spelling. Nothing when the drive is unknown or a component holds a "/".
  std::optional<std::string> ToHostPath(const std::string& winPath) const;
  // Host path (absolute) to Windows form using the drive whose folder is the longest prefix;
  // nothing when no drive covers it.
  std::optional<std::string> ToWindowsPath(const std::string& hostPath) const;

 private:
  std::vector<SDrive> m_Drives;
};
