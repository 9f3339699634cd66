// Host symbolic links are this platform's shortcuts: a link component is replaced by its target
// before any permission check, so a link can never open a place the account's paths do not cover.
// A link whose target has no Windows name (outside every drive) is Broken and the path refused.
#include "accounts/DiskLookup.h"

#include <filesystem>
#include <system_error>

#include "host/Text.h"
#include "accounts/ShellLink.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

bool CDiskLookup::Find(const std::string& localPath, SFoundFile& found) {
  SFileStatus status;
  if (!platform::GetFileStatus(localPath, status)) return false;
  found.m_Attributes = status.m_Attributes;
  found.m_Size = static_cast<int64_t>(status.m_Size);
  found.m_Time = status.m_ModifyTime;
  found.m_Node = nullptr;
  return true;
}

ELinkResult CDiskLookup::ResolveLink(const std::string& localPath, std::string& target) {
  const CDriveTable& drives = CDriveTable::Instance();
  std::optional<std::string> host = drives.ToHostPath(localPath);
  if (!host) return ELinkResult::NotALink;

  // The platform offers no read of a link's text yet; the standard library's is used here alone.
  std::error_code ec;
  std::filesystem::path hostPath(*host);
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(hostPath, ec))) {
    std::filesystem::path linkText = std::filesystem::read_symlink(hostPath, ec);
    if (ec) return ELinkResult::Broken;
    // Earlier components of localPath are no links (the caller resolves from the left), so the
    // lexical join names the same place the kernel would open.
    std::filesystem::path resolved =
        (linkText.is_absolute() ? linkText : hostPath.parent_path() / linkText).lexically_normal();
    std::string text = resolved.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    std::optional<std::string> win = drives.ToWindowsPath(text);
    if (!win) return ELinkResult::Broken;
    target = *win;
    return ELinkResult::Resolved;
  }

  size_t cut = localPath.find_last_of('\\');
  std::string name = cut == std::string::npos ? localPath : localPath.substr(cut + 1);
  if (name.size() <= 4 || !EqualNoCase(name.substr(name.size() - 4), ".lnk")) return ELinkResult::NotALink;
  SFileStatus status;
  if (!platform::GetFileStatus(localPath, status) || (status.m_Attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      status.m_Size > MAX_SHORTCUT_BYTES)
    return ELinkResult::NotALink;
  std::string bytes;
  if (!platform::ReadWholeFile(localPath, bytes)) return ELinkResult::NotALink;
  std::optional<std::string> linkTarget = CShellLink::ParseTarget(bytes);
  if (!linkTarget) return ELinkResult::NotALink;
  target = *linkTarget;
  return ELinkResult::Resolved;
}
