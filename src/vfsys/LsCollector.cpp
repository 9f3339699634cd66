// Host symbolic links are this platform's shortcuts: they are shown with their targets like ".lnk"
// files and never descended into, so a recursive listing cannot loop or leave the paths the
// account was granted.
#include "vfsys/LsCollector.h"

#include <cstring>

#include "accounts/DiskLookup.h"
#include "accounts/PathResolver.h"
#include "accounts/ShellLink.h"
#include "host/ServerFiles.h"
#include "host/Text.h"
#include "platform/DriveTable.h"
#include "platform/FileFind.h"
#include "platform/FileSystem.h"
#include "platform/Wildcard.h"
#include "vfsys/BlockArena.h"
#include "vfsys/LsAccountView.h"
#include "vfsys/LsEntry.h"

namespace {

constexpr uint32_t SKIPPED_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
constexpr size_t SHORTCUT_ATTRIBUTES_OFFSET = 0x18;

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

std::string WithoutTrailingBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && EqualNoCase(std::string_view(text).substr(text.size() - n), suffix);
}

}  // namespace

CLsCollector::CLsCollector(CBlockArena& arena, const SLsOptions& options, const SLsAccountView& account,
                           int visualType, CLsPriority priority)
    : m_Arena(arena), m_Options(options), m_Account(account), m_VisualType(visualType), m_Priority(priority) {}

LsEntry* CLsCollector::NewEntry(const std::string& name, const SFileStatus& status, bool hasTime) {
  LsEntry* entry = m_Arena.New<LsEntry>();
  entry->m_Name = m_Arena.CopyString(name);
  entry->m_Find = status;
  entry->m_HasTime = hasTime;
  return entry;
}

LsEntry* CLsCollector::Collect(const std::string& path, const std::string& pattern) {
  std::string dir = path;
  if (dir.size() >= pattern.size() && EqualNoCase(std::string_view(dir).substr(dir.size() - pattern.size()), pattern))
    dir.erase(dir.size() - pattern.size());
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';

  LsEntry* first = nullptr;
  LsEntry** tail = &first;
  // With the virtual file system, the tree's find-first/find-next replaces both branches here
  // and adds the "." / ".." and index pseudo entries.
  m_Priority.Set(CLsPriority::Normal);
  if (dir.empty())
    CollectDrives(tail);
  else
    CollectDisk(dir, path, pattern, tail);

  std::string home = WithoutTrailingBackslash(m_Account.m_HomePath);
  if (EqualNoCase(WithoutTrailingBackslash(dir.empty() ? "\\" : dir), home)) {
    CollectAliases(pattern, tail);
    m_Priority.Set(m_Options.Has(LSO_RECURSIVE) ? CLsPriority::Lowest : CLsPriority::BelowNormal);
  }
  return first;
}

void CLsCollector::CollectDrives(LsEntry**& tail) {
  for (const SDrive& drive : CDriveTable::Instance().Drives()) {
    std::string root = std::string(1, drive.m_Letter) + ":\\";
    SFileStatus status;
    status.m_Attributes = FILE_ATTRIBUTE_DIRECTORY;
    *tail = NewEntry(m_VisualType == 0 ? root.substr(0, 1) : root, status, false);
    tail = &(*tail)->m_Next;
  }
}

void CLsCollector::CollectDisk(const std::string& dir, const std::string& path, const std::string& pattern,
                               LsEntry**& tail) {
  CFileFind find;
  find.SkipReadOnlyProbe();  // listings show fixed permission letters
  SFindData data;
  if (!find.FindFirst(path, data)) return;
  do {
    if (data.m_Status.m_Attributes & SKIPPED_ATTRIBUTES) continue;
    if (!data.m_Name.empty() && data.m_Name[0] == '.' && !m_Options.Has(LSO_DOT_FILES)) continue;
    if (!m_Options.Has(LSO_ALL) && (data.m_Name == "." || data.m_Name == "..")) continue;
    if (CServerFiles::Instance().IsOwnEntry(dir, data.m_Name)) continue;  // never served, so never shown

    LsEntry* entry = NewEntry(data.m_Name, data.m_Status, true);
    std::string fullPath = JoinPath(dir, data.m_Name);
    if (!ResolveLink(fullPath, *entry)) continue;  // the arena takes the unused entry back with the rest

    if (m_Options.Has(LSO_RECURSIVE) && entry->IsDirectory() && !entry->IsLink() && data.m_Name[0] != '.' &&
        m_Account.MayList(fullPath)) {
      m_Priority.Set(CLsPriority::Lowest);
      entry->m_Children = Collect(fullPath + "\\" + pattern, pattern);
      m_Priority.Set(CLsPriority::Normal);
    }
    *tail = entry;
    tail = &entry->m_Next;
  } while (find.FindNext(data));
}

bool CLsCollector::ResolveLink(const std::string& fullPath, LsEntry& entry) {
  std::string target;
  if (entry.m_Find.m_IsSymlink) {
    switch (CDiskLookup().ResolveLink(fullPath, target)) {
      case ELinkResult::Resolved:
        entry.m_LinkTarget = m_Arena.CopyString(target);
        return true;
      case ELinkResult::Broken:
        // Its target has no name on any drive: the account could not use it, and its size and
        // times would describe a place outside every drive.
        return false;
      case ELinkResult::NotALink:
        return true;
    }
    return true;
  }

  std::string name = entry.m_Name;
  if (name.size() <= 4 || !EndsWithNoCase(name, ".lnk") || entry.IsDirectory() ||
      entry.m_Find.m_Size > CDiskLookup::MAX_SHORTCUT_BYTES)
    return true;
  std::string bytes;
  if (!CDiskLookup::ReadShortcutFile(fullPath, bytes)) return true;
  std::optional<std::string> linkTarget = CShellLink::ParseTarget(bytes);
  if (!linkTarget) return true;
  // A target that no path could name (control bytes, no known drive) is refused like a broken link,
  // and its text never reaches the client.
  if (!CDiskLookup::IsProperTarget(*linkTarget)) return false;
  entry.m_LinkTarget = m_Arena.CopyString(*linkTarget);
  // The shortcut records its target's attributes; they join the entry's own.
  uint32_t attributes = 0;
  for (size_t i = 4; i-- > 0;)
    attributes = (attributes << 8) | static_cast<unsigned char>(bytes[SHORTCUT_ATTRIBUTES_OFFSET + i]);
  entry.m_Find.m_Attributes |= attributes;
  return true;
}

void CLsCollector::CollectAliases(const std::string& pattern, LsEntry**& tail) {
  for (const auto& [alias, path] : m_Account.Aliases()) {
    // Only what the pattern asks for: a listing of one named file must not bring the aliases.
    if (!platform::MatchWildcard(pattern, alias)) continue;
    CFileFind find;
    SFindData data;
    if (!find.FindFirst(!path.empty() && path.back() == '\\' ? path + "*.*" : path, data)) continue;
    SFileStatus status = data.m_Status;
    status.m_Attributes = FILE_ATTRIBUTE_DIRECTORY;
    status.m_Size = 0;
    LsEntry* entry = NewEntry(alias, status, true);
    entry->m_LinkTarget = m_Arena.CopyString(ToClientPath(path, m_VisualType));
    *tail = entry;
    tail = &entry->m_Next;
  }
}
