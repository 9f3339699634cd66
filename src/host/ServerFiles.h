// The server's own files: the account database, the settings and alias files, the logs, the lock,
// the control socket, the index files, the reports and the message files in the installation folder
// (the working directory), the logs wherever their names put them, and the programs and the
// transfer-logging module in the program's folder. Whatever an account's path entries grant, no FTP
// command may read, write, delete, rename or list them. Any thread.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileId.h"

class CServerFiles {
 public:
  // The process-wide instance, bound to the working directory when first used.
  static CServerFiles& Instance();

  // Binds to the folder that is the working directory now (and to the program's folder): the daemon
  // calls it at start-up, after it changed into its installation folder.
  void BindToWorkingDirectory();
  // localPath: a disk path in Windows form whose links are resolved. True when it is one of the
  // server's own files or lies inside one (the ".Index" folder).
  bool IsOwnFile(const std::string& localPath) const;
  // The entry `name` of `folder` (Windows form) is one of the server's own files.
  bool IsOwnEntry(const std::string& folder, const std::string& name) const;
  // The installation folder itself or a folder above it: renaming or removing it would take every
  // own file along, and a folder made in its place could hand the server other accounts.
  bool HoldsOwnFiles(const std::string& localPath) const;
  // A log name pattern ("Xfer%Y.log") as a wildcard pattern ("Xfer*.log"): every file that the
  // pattern has made or will make.
  static std::string LogNameWildcard(const std::string& pattern);

 private:
  CServerFiles() { BindToWorkingDirectory(); }
  bool IsEntryOfInstallation(const std::string& folder, const std::string& name) const;
  bool IsEntryOfProgramFolder(const std::string& folder, const std::string& name) const;
  bool IsLogFile(const std::string& folder, const std::string& name, const std::vector<std::string>& logs) const;
  bool IsInstallationFolder(const std::string& folder) const;
  bool IsProgramFolder(const std::string& folder) const;

  mutable std::mutex m_Lock;
  std::vector<SFileId> m_Chain;  // the installation folder, then each folder above it
  SFileId m_ProgramFolder;       // zero when it cannot be found
};
