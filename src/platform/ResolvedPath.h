// Resolves a Windows-form path on descriptors for every file operation the server performs: the
// drive's folder is opened (following links: it is the operator's configuration), then each
// component below it is looked up in the folder descriptor reached so far and opened with
// O_NOFOLLOW. No symbolic link below a drive's folder is ever followed on the way, so a folder
// swapped for a link between a permission check and the act is refused, never entered.
#pragma once
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Fd.h"

// One resolved path: the descriptor of the folder holding its last component, and that
// component's name. Callers act relative to Folder() with *at calls that do not follow a link in
// the last component either. Owns its descriptor; move-only; one thread at a time.
class CResolvedPath {
 public:
  // False, with the thread's last error set, when the path cannot be walked:
  // ERROR_PATH_NOT_FOUND for an unknown drive, a path too long, or a missing or non-folder
  // component on the way; ERROR_CANT_RESOLVE_FILENAME for a symbolic link on the way.
  bool Resolve(const std::string& winPath);

  int Folder() const { return m_Folder.Get(); }
  // The last component as the disk spells it, or as written when no entry matches it; "." when
  // the path is a drive's folder itself.
  const std::string& Name() const { return m_Name; }
  bool Exists() const { return m_Exists; }
  // The last component's status as the walk found it (not following a link), when the walk took
  // one; callers that need it spare a second look.
  const struct stat* EntryStatus() const { return m_HasStatus ? &m_Status : nullptr; }
  bool IsDriveFolder() const { return m_Name == "."; }
  // Every folder on the way was reached by its name as written, with no link anywhere below the
  // drive's folder (the last component is not included: see Name and EntryStatus).
  bool IsExactWalk() const { return m_ExactWalk; }
  // The host path walked, as text for messages and lexical joins; never opened by name.
  const std::string& HostPath() const { return m_HostPath; }
  // Windows form with each existing component in its disk spelling and the drive letter as
  // written; empty for a path outside every drive.
  const std::string& WinPath() const { return m_WinPath; }

  // Opens the path in one call when every component exists in its exact spelling and none is a
  // symbolic link (the last one included); invalid otherwise, with the walk left to decide what
  // the path is. hostPath receives the host path opened.
  static CFd OpenExact(const std::string& winPath, int openFlags, std::string& hostPath);

  // The entry of the folder that a component names: the exact name when it exists, else the
  // first entry in byte order that equals it ignoring ASCII case (CFolderNameIndex). Names
  // holding a backslash cannot be written in a Windows path and never match.
  static std::optional<std::string> FindEntry(int folderFd, const std::string& name);

 private:
  static std::optional<std::string> FindEntry(int folderFd, const std::string& name, struct stat* exactStatus);
  bool WalkFolders(const std::string& root, const std::vector<std::string>& parts);
  void Append(const std::string& name);

  CFd m_Folder;
  std::string m_Name;
  bool m_Exists = false;
  bool m_HasStatus = false;
  bool m_ExactWalk = false;
  struct stat m_Status {};
  std::string m_HostPath;
  std::string m_WinPath;
};
