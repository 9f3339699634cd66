// Host symbolic links are this platform's shortcuts: a link component is replaced by its target
// before any permission check, so a link can never open a place the account's paths do not cover.
// A link whose target has no Windows name (outside every drive) or is no proper path is Broken and
// the path refused. Every look at the disk walks the path on descriptors (platform LookAtPath), so
// the spelling reported is the entry the server's file operations open.
#include "accounts/DiskLookup.h"

#include "host/Text.h"
#include "accounts/ShellLink.h"
#include "platform/DriveTable.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace {

bool IsShortcutName(const std::string& localPath) {
  size_t cut = localPath.find_last_of('\\');
  std::string name = cut == std::string::npos ? localPath : localPath.substr(cut + 1);
  return name.size() > 4 && EqualNoCase(name.substr(name.size() - 4), ".lnk");
}

// The target of a ".lnk" file; nothing when it cannot be read or holds no shell link.
std::optional<std::string> ReadShortcut(const std::string& localPath) {
  std::string bytes;
  if (!CDiskLookup::ReadShortcutFile(localPath, bytes)) return std::nullopt;
  return CShellLink::ParseTarget(bytes);
}

}  // namespace

namespace {

void Fill(SFoundFile& found, const SFileStatus& status) {
  found.m_Attributes = status.m_Attributes;
  found.m_Size = static_cast<int64_t>(status.m_Size);
  found.m_Time = status.m_ModifyTime;
  found.m_Node = nullptr;
}

}  // namespace

bool CDiskLookup::Find(const std::string& localPath, SFoundFile& found) {
  SFileStatus status;
  if (!platform::GetFileStatus(localPath, status, false)) return false;
  Fill(found, status);
  return true;
}

bool CDiskLookup::LookAtPlainPath(const std::string& localPath, SFoundFile& found, bool& exists) {
  SFileStatus status;
  if (!platform::LookAtPlainPath(localPath, exists, status)) return false;
  if (exists) Fill(found, status);
  return true;
}

ELinkResult CDiskLookup::ResolveLink(const std::string& localPath, std::string& target, std::string* diskPath) {
  SPathLook look;
  if (!platform::LookAtPath(localPath, look)) {
    // The caller resolves from the left, so a link on the way was swapped in since: refuse.
    return platform::GetLastFsError() == ERROR_CANT_RESOLVE_FILENAME ? ELinkResult::Broken : ELinkResult::NotALink;
  }
  if (diskPath) *diskPath = look.m_WinPath;
  if (look.m_IsSymlink) {
    if (!look.m_LinkTarget || !IsProperTarget(*look.m_LinkTarget)) return ELinkResult::Broken;
    target = *look.m_LinkTarget;
    return ELinkResult::Resolved;
  }
  if (!look.m_Exists || !IsShortcutName(look.m_WinPath)) return ELinkResult::NotALink;
  std::optional<std::string> linkTarget = ReadShortcut(look.m_WinPath);
  if (!linkTarget) return ELinkResult::NotALink;
  if (!IsProperTarget(*linkTarget)) return ELinkResult::Broken;
  target = *linkTarget;
  return ELinkResult::Resolved;
}

bool CDiskLookup::IsSameEntry(const std::string& a, const std::string& b) {
  SFileStatus statusA;
  SFileStatus statusB;
  bool hasA = platform::GetFileStatus(a, statusA);
  bool hasB = platform::GetFileStatus(b, statusB);
  if (!hasA || !hasB) return hasA == hasB;
  return statusA.m_Device == statusB.m_Device && statusA.m_Inode == statusB.m_Inode;
}

bool CDiskLookup::ReadShortcutFile(const std::string& localPath, std::string& bytes) {
  CFile file;
  if (!file.Open(localPath, CFile::modeRead | CFile::shareDenyNone)) return false;
  int64_t length = file.GetLength();
  if (length < 0 || static_cast<uint64_t>(length) > MAX_SHORTCUT_BYTES) return false;
  bytes.assign(static_cast<size_t>(length), '\0');
  return file.Read(bytes.data(), length) == length;
}

bool CDiskLookup::IsProperTarget(const std::string& target) {
  if (target.size() < 3 || target.size() > WIN_PATH_MAX) return false;
  char letter = target[0];
  bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (!isLetter || target[1] != ':' || target[2] != '\\' || !CDriveTable::Instance().Find(letter)) return false;
  for (char c : target) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/') return false;
  }
  return true;
}
