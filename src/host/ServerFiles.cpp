// Names are compared first and the disk is asked only on a match, so a path check costs a stat only
// when a component is named like an own file. Folders are compared by identity, never by text: a
// second drive letter, another letter case or a link to the installation folder is the same folder.
#include "host/ServerFiles.h"

#include <ctime>

#include "host/Log.h"
#include "platform/Host.h"
#include "platform/Wildcard.h"

namespace {

// Entries of the installation folder that are the server's own, as wildcard patterns (any letter
// case); "*" after a name takes in the temporary and backup companions that saves write beside it.
constexpr const char* kOwnNames[] = {
    ".*",                    // hidden: the lock, the ".Index" folder, the temporary file of every save
    "VezOvazor.dat*",        // the account database with its ".tmp" and ".bak"
    "VezOvazor.ini*",        // the settings
    "ZarnDoziAlias.ini*",    // login aliases
    "CurrentIPNumber.txt*",  // the address written when going online
    "zarn-dozi.sock",        // the control socket of zarnctl
    "Index.root.txt*",       // the tree root's index file
    "sysmsg*.txt",           // message files, with their per-address variants
    "StatReport.txt",        // reports written at the operator's request
    "AccessReport.txt",
    "HomeDirReport.txt",
    "PasswordReport.txt",
    "UserPathsReport.txt",
    "demo-password.txt",     // the demo account's password, left by the folder preparation script
};

// Entries of the program's folder: a module or program put there runs with the server's rights at
// its next start.
constexpr const char* kProgramNames[] = {"RUDIZUre.so", "zarn-dozi", "zarnctl"};

template <size_t N>
bool MatchesAny(const char* const (&patterns)[N], const std::string& name) {
  for (const char* pattern : patterns)
    if (platform::MatchWildcard(pattern, name)) return true;
  return false;
}

std::vector<std::string> LogPatterns() {
  CLog* log = TheLog();
  return log ? log->FilePatterns() : std::vector<std::string>();
}

// The folder that holds a path's last component; a drive's root keeps its backslash.
std::string FolderOf(const std::string& path, size_t cut) {
  if (cut == 0) return "\\";
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, cut);
}

}  // namespace

CServerFiles& CServerFiles::Instance() {
  static CServerFiles instance;
  return instance;
}

void CServerFiles::BindToWorkingDirectory() {
  std::vector<SFileId> chain = platform::GetWorkingDirectoryChain();
  SFileId program;
  if (!platform::GetFileId(platform::ProgramFolder(), program)) program = SFileId();
  std::lock_guard<std::mutex> hold(m_Lock);
  m_Chain = std::move(chain);
  m_ProgramFolder = program;
}

bool CServerFiles::IsOwnFile(const std::string& localPath) const {
  std::vector<std::string> logs = LogPatterns();
  size_t start = localPath.size() >= 2 && localPath[1] == ':' ? 2 : 0;
  // Every component counts: a file below an own folder (".Index\x.txt") is an own file too.
  for (size_t cut = localPath.find('\\', start); cut != std::string::npos; cut = localPath.find('\\', cut + 1)) {
    size_t end = localPath.find('\\', cut + 1);
    std::string name = localPath.substr(cut + 1, end == std::string::npos ? std::string::npos : end - cut - 1);
    if (name.empty()) continue;
    std::string folder = FolderOf(localPath, cut);
    if (IsEntryOfInstallation(folder, name) || IsEntryOfProgramFolder(folder, name) ||
        IsLogFile(folder, name, logs))
      return true;
  }
  return false;
}

bool CServerFiles::IsOwnEntry(const std::string& folder, const std::string& name) const {
  return IsEntryOfInstallation(folder, name) || IsEntryOfProgramFolder(folder, name) ||
         IsLogFile(folder, name, LogPatterns());
}

bool CServerFiles::HoldsOwnFiles(const std::string& localPath) const {
  SFileId id;
  if (!platform::GetFileId(localPath, id)) return false;
  std::lock_guard<std::mutex> hold(m_Lock);
  for (const SFileId& folder : m_Chain)
    if (folder == id) return true;
  return false;
}

std::string CServerFiles::LogNameWildcard(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out += pattern[i];
      continue;
    }
    ++i;
    if (pattern[i] == '%') {
      out += '%';
      continue;
    }
    // "%Ey" and "%Od" carry a modifier before the conversion letter.
    if ((pattern[i] == 'E' || pattern[i] == 'O') && i + 1 < pattern.size()) ++i;
    if (out.empty() || out.back() != '*') out += '*';
  }
  return out;
}

bool CServerFiles::IsEntryOfInstallation(const std::string& folder, const std::string& name) const {
  return MatchesAny(kOwnNames, name) && IsInstallationFolder(folder);
}

bool CServerFiles::IsEntryOfProgramFolder(const std::string& folder, const std::string& name) const {
  return MatchesAny(kProgramNames, name) && IsProgramFolder(folder);
}

bool CServerFiles::IsLogFile(const std::string& folder, const std::string& name,
                             const std::vector<std::string>& logs) const {
  for (const std::string& pattern : logs) {
    if (pattern.empty()) continue;
    size_t cut = pattern.find_last_of('\\');
    std::string namePart = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    if (!platform::MatchWildcard(LogNameWildcard(namePart), name)) continue;
    if (cut == std::string::npos) {
      if (IsInstallationFolder(folder)) return true;
      continue;
    }
    // A folder named with conversions is today's folder; the logs of other days are its siblings'.
    std::string logFolder = CLog::ExpandName(FolderOf(pattern, cut), std::time(nullptr));
    SFileId logId;
    SFileId folderId;
    if (platform::GetFileId(logFolder, logId) && platform::GetFileId(folder, folderId) && logId == folderId)
      return true;
  }
  return false;
}

bool CServerFiles::IsInstallationFolder(const std::string& folder) const {
  SFileId id;
  if (!platform::GetFileId(folder, id)) return false;
  std::lock_guard<std::mutex> hold(m_Lock);
  return !m_Chain.empty() && m_Chain.front() == id;
}

bool CServerFiles::IsProgramFolder(const std::string& folder) const {
  SFileId id;
  if (!platform::GetFileId(folder, id)) return false;
  std::lock_guard<std::mutex> hold(m_Lock);
  return m_ProgramFolder.m_Inode != 0 && m_ProgramFolder == id;
}
