// The list stays sorted by path under the case-insensitive order, so that permission merging sees
// a default-permissions entry (leading space) first and a parent before its subdirectories.
#include "accounts/FileAccessTab.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "accounts/FileLookup.h"
#include "host/Text.h"
#include "accounts/ScrambledFile.h"
#include "host/Log.h"

// Copies each permission and flag into its own int32 field, in the field names the database file
// uses. ToPerms reverses this with masks, so a value too wide for its UserPerms bit field comes
// back cut to 2 or 1 bits.
SStoredPathFields SStoredPathFields::From(const UserPerms& p) {
  SStoredPathFields f;
  f.m_Create = static_cast<int32_t>(p.m_Create);
  f.m_Delete = static_cast<int32_t>(p.m_Delete);
  f.m_Deny = static_cast<int32_t>(p.m_Deny);
  f.m_Execute = static_cast<int32_t>(p.m_Execute);
  f.m_Home = static_cast<int32_t>(p.m_Home);
  f.m_List = static_cast<int32_t>(p.m_List);
  f.m_Mapping = static_cast<int32_t>(p.m_Map);
  f.m_Read = static_cast<int32_t>(p.m_Read);
  f.m_Recursive = static_cast<int32_t>(p.m_Recursive);
  f.m_Remove = static_cast<int32_t>(p.m_Remove);
  f.m_Root = static_cast<int32_t>(p.m_Root);
  f.m_Write = static_cast<int32_t>(p.m_Write);
  return f;
}

UserPerms SStoredPathFields::ToPerms() const {
  UserPerms p;
  p.m_Create = static_cast<uint32_t>(m_Create) & 3u;
  p.m_Delete = static_cast<uint32_t>(m_Delete) & 3u;
  p.m_Deny = static_cast<uint32_t>(m_Deny) & 1u;
  p.m_Execute = static_cast<uint32_t>(m_Execute) & 3u;
  p.m_Home = static_cast<uint32_t>(m_Home) & 1u;
  p.m_List = static_cast<uint32_t>(m_List) & 3u;
  p.m_Map = static_cast<uint32_t>(m_Mapping) & 1u;
  p.m_Read = static_cast<uint32_t>(m_Read) & 3u;
  p.m_Recursive = static_cast<uint32_t>(m_Recursive) & 1u;
  p.m_Remove = static_cast<uint32_t>(m_Remove) & 3u;
  p.m_Root = static_cast<uint32_t>(m_Root) & 1u;
  p.m_Write = static_cast<uint32_t>(m_Write) & 3u;
  return p;
}

// The members are default-initialised first and then replaced by the assignment, so the copy and
// the original never share an entry.
CFileAccessTab::CFileAccessTab(const CFileAccessTab& other) { *this = other; }

CFileAccessTab& CFileAccessTab::operator=(const CFileAccessTab& other) {
  // Without this guard, clearing m_Entries would destroy the entries about to be copied.
  if (this == &other) return *this;
  m_Entries.clear();
  // Each entry is copied into a new allocation, so editing one table never changes the other.
  for (const auto& e : other.m_Entries) m_Entries.push_back(std::make_unique<SPathEntry>(*e));
  m_VirtualForm = other.m_VirtualForm;
  m_CurPerms = other.m_CurPerms;
  m_CurAlias = other.m_CurAlias;
  return *this;
}

void CFileAccessTab::SetNewRecordList() {
  m_Entries.clear();
  auto e = std::make_unique<SPathEntry>();
  e->m_Path = DEFAULT_PERMISSIONS_PATH;
  e->m_Flags = UserPerms::NewEntry();
  m_Entries.push_back(std::move(e));
}

// Builds three entries. The default-permissions entry lists and reads. "\\" only lists, but it is
// Root, Home and Recursive. The server's working directory is denied with all its subdirectories.
void CFileAccessTab::SetDefaultSetList(const std::string& workingDirectory) {
  m_Entries.clear();
  SStoredPathFields defaults;
  defaults.m_Create = defaults.m_Delete = defaults.m_Execute = 0;
  defaults.m_Remove = defaults.m_Write = 0;
  defaults.m_List = defaults.m_Read = 1;
  InsertStored(DEFAULT_PERMISSIONS_PATH, "", defaults);

  SStoredPathFields wholeDisk;
  wholeDisk.m_Create = wholeDisk.m_Delete = wholeDisk.m_Execute = 0;
  wholeDisk.m_Read = wholeDisk.m_Remove = wholeDisk.m_Write = 0;
  wholeDisk.m_List = 1;
  wholeDisk.m_Root = wholeDisk.m_Home = wholeDisk.m_Recursive = 1;
  InsertStored("\\", "", wholeDisk);

  if (!workingDirectory.empty()) {
    SStoredPathFields serverDir;
    serverDir.m_Create = serverDir.m_Delete = serverDir.m_Execute = serverDir.m_List = 0;
    serverDir.m_Read = serverDir.m_Remove = serverDir.m_Write = 0;
    serverDir.m_Deny = serverDir.m_Recursive = 1;
    InsertStored(workingDirectory, "", serverDir);
  }
}

// A linear scan for the first entry not ordered before `path`. Inserting there keeps the list
// sorted, and the default-permissions entry stays ahead of drive paths.
CFileAccessTab::EntryList::iterator CFileAccessTab::LowerBound(const std::string& path) {
  return std::find_if(m_Entries.begin(), m_Entries.end(),
                      [&](const auto& e) { return CompareNoCase(e->m_Path, path) >= 0; });
}

SPathEntry* CFileAccessTab::FindPath(const std::string& path) {
  for (auto& e : m_Entries)
    if (EqualNoCase(e->m_Path, path)) return e.get();
  return nullptr;
}

const SPathEntry* CFileAccessTab::FindPath(const std::string& path) const {
  // Reuses the non-const search; nothing is modified through the cast.
  return const_cast<CFileAccessTab*>(this)->FindPath(path);
}

const SPathEntry* CFileAccessTab::FindHome() const {
  // Inactive entries are skipped: they are the ones with no virtual path (see ToVirtualForm).
  for (const auto& e : m_Entries)
    if (!e->m_Flags.m_Inactive && e->m_Flags.m_Home) return e.get();
  return nullptr;
}

const SPathEntry* CFileAccessTab::FindRoot() const {
  for (const auto& e : m_Entries)
    if (!e->m_Flags.m_Inactive && e->m_Flags.m_Root) return e.get();
  return nullptr;
}

bool CFileAccessTab::IsValidAlias(const std::string& alias) {
  // Needs at least two characters. A one-character directory name is therefore never a valid
  // alias, which is why ApplyEditingRules extends it.
  if (alias.size() < 2 || alias[0] == ' ' || alias[0] == '-' || alias == "..") return false;
  return alias.find_first_of("*\"\\+(){}[]:,?") == std::string::npos;
}

void CFileAccessTab::ApplyEditingRules(const std::string& path, UserPerms& perms, std::string& alias,
                                       long long now) {
  // The default-permissions entry can be neither mapped, denied, root, home nor recursive. A
  // denied entry loses map, home, root and its alias. "\\" is never mapped, and Root forces
  // Recursive.
  bool isDefaultPermissions = !path.empty() && path[0] == ' ';
  if (isDefaultPermissions) {
    perms.m_Map = perms.m_Deny = perms.m_Root = perms.m_Home = perms.m_Recursive = 0;
  }
  if (perms.m_Deny) {
    perms.m_Map = perms.m_Home = perms.m_Root = 0;
    alias.clear();
  }
  if (path == "\\") perms.m_Map = 0;
  if (perms.m_Root) perms.m_Recursive = 1;
  // Only a mapped, non-root entry keeps an alias. Any other entry has its alias cleared.
  if (!perms.m_Map || perms.m_Root) {
    alias.clear();
    return;
  }
  if (IsValidAlias(alias)) return;
  // An invalid alias is replaced. A drive root "C:\\" gives "C-DRIVE". "D:\\Music" gives "Music".
  // "D:\\Data\\X" with now = 255 gives "Xff".
  if (!path.empty() && path.back() == '\\') {
    alias = std::string(1, path[0]) + "-DRIVE";
    return;
  }
  size_t cut = path.find_last_of('\\');
  std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  if (last.size() == 1) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", now);
    alias = last + hex;
  } else {
    alias = last;
  }
}

void CFileAccessTab::StoreCurrent(SPathEntry& entry) {
  // Works on copies, so the page fields stay as the operator left them. The entry's inactive mark
  // survives the store.
  UserPerms perms = m_CurPerms;
  std::string alias = m_CurAlias;
  ApplyEditingRules(entry.m_Path, perms, alias, static_cast<long long>(std::time(nullptr)));
  perms.m_Inactive = entry.m_Flags.m_Inactive;
  entry.m_Flags = perms;
  entry.m_Alias = alias;
  // Home and Root are taken from every other entry when this one gets them. Through this path, at
  // most one entry holds each.
  for (auto& other : m_Entries) {
    if (other.get() == &entry) continue;
    if (perms.m_Home) other->m_Flags.m_Home = 0;
    if (perms.m_Root) other->m_Flags.m_Root = 0;
  }
}

SPathEntry* CFileAccessTab::AddPath(const std::string& path) {
  // Returns null when the path is already in the list; nothing changes then.
  if (FindPath(path)) return nullptr;
  auto entry = std::make_unique<SPathEntry>();
  entry->m_Path = path.substr(0, MAX_LOCAL_PATH);
  entry->m_Flags = UserPerms::NewEntry();
  SPathEntry* raw = entry.get();
  // Inserts first and then stores the page fields. The editing rules therefore see the entry's
  // path as actually stored, after it is cut.
  m_Entries.insert(LowerBound(entry->m_Path), std::move(entry));
  StoreCurrent(*raw);
  return raw;
}

bool CFileAccessTab::DeletePath(const std::string& path) {
  auto it = std::find_if(m_Entries.begin(), m_Entries.end(),
                         [&](const auto& e) { return EqualNoCase(e->m_Path, path); });
  if (it == m_Entries.end()) return false;
  m_Entries.erase(it);
  return true;
}

bool CFileAccessTab::UpdatePath(const std::string& path) {
  SPathEntry* entry = FindPath(path);
  if (!entry) return false;
  StoreCurrent(*entry);
  return true;
}

bool CFileAccessTab::InsertStored(const std::string& path, const std::string& alias,
                                  const SStoredPathFields& fields) {
  // The cut path is also what the duplicate check compares, so two long paths sharing their first
  // 259 characters count as one.
  std::string cut = path.substr(0, MAX_LOCAL_PATH);
  if (FindPath(cut)) {
    Logf(LC_WARNING,
         "CFileAccessTab::Load() - Detected dublicate path '%s'. Path is deleted. Please verify that the path "
         "left has correct permissions!",
         cut.c_str());
    return false;
  }
  auto entry = std::make_unique<SPathEntry>();
  entry->m_Path = cut;
  entry->m_Alias = alias;
  entry->m_Flags = fields.ToPerms();
  m_Entries.insert(LowerBound(cut), std::move(entry));
  return true;
}

bool CFileAccessTab::Load(CScrambledFile& file, const std::string& replaceFrom, const std::string& replaceTo) {
  // Each entry is preceded by a non-zero int32, and a zero ends the list. The twelve fields follow
  // in the order Save writes them.
  for (;;) {
    int32_t marker = 0;
    if (!file.ReadInt32(marker)) return false;
    if (marker == 0) return true;
    SStoredPathFields f;
    int32_t* order[12] = {&f.m_Create, &f.m_Delete, &f.m_Deny,      &f.m_Execute, &f.m_Home,   &f.m_List,
                          &f.m_Mapping, &f.m_Read,  &f.m_Recursive, &f.m_Remove,  &f.m_Root,   &f.m_Write};
    for (int32_t* field : order)
      if (!file.ReadInt32(*field)) return false;
    std::string path;
    std::string alias;
    file.ReadString(path);
    // Save always writes at least a terminating zero after an alias. Reaching the end here
    // therefore means the list was cut short.
    if (file.AtEnd()) return false;
    file.ReadString(alias);
    if (file.AtEnd()) return false;

    // The prefix match ignores case, and the tail keeps its spelling. With from "C:\\Old" and to
    // "D:\\New", "c:\\old\\Pub" becomes "D:\\New\\Pub". An empty replacement drops every matching
    // entry.
    if (!replaceFrom.empty() && StartsWithNoCase(path, replaceFrom)) {
      if (replaceTo.empty()) continue;
      std::string replaced = replaceTo + path.substr(replaceFrom.size());
      Logf(LC_SYSTEM, "CFileAccessTab::Load() - Path '%s' is modified to '%s'", path.c_str(), replaced.c_str());
      path = replaced;
    }
    // A duplicate produced by the replacement is dropped with the warning. The entry read first
    // wins.
    InsertStored(path, alias, f);
  }
}

std::string CFileAccessTab::DiskPathOf(const SPathEntry& entry) const {
  // Inactive, default-permissions and "\\" entries still hold their disk text in virtual form, so
  // they are written as they stand. A virtual path the tree cannot map back is written unchanged.
  if (!m_VirtualForm || entry.m_Flags.m_Inactive || entry.IsDefaultPermissions() || entry.m_Path == "\\")
    return entry.m_Path;
  std::optional<std::string> disk = FileLookup().ToDiskPath(entry.m_Path);
  return disk ? *disk : entry.m_Path;
}

bool CFileAccessTab::Save(CScrambledFile& file) const {
  bool ok = true;
  for (const auto& e : m_Entries) {
    SStoredPathFields f = SStoredPathFields::From(e->m_Flags);
    int32_t order[12] = {f.m_Create, f.m_Delete,    f.m_Deny,   f.m_Execute, f.m_Home, f.m_List,
                         f.m_Mapping, f.m_Read, f.m_Recursive, f.m_Remove,  f.m_Root, f.m_Write};
    // Each write is done before `ok` is tested, so one failed write does not stop the rest of the
    // list.
    ok = file.WriteInt32(1) && ok;
    for (int32_t v : order) ok = file.WriteInt32(v) && ok;
    ok = file.WriteString(DiskPathOf(*e)) && ok;
    ok = file.WriteString(e->m_Alias) && ok;
  }
  // The terminating zero is what Load stops on.
  return file.WriteInt32(0) && ok;
}

void CFileAccessTab::ToVirtualForm() {
  if (m_VirtualForm) return;
  EntryList old;
  // Each entry is taken out and reinserted under its new path, which re-sorts the list for the new
  // spelling.
  old.swap(m_Entries);
  for (auto& e : old) {
    if (!e->IsDefaultPermissions() && e->m_Path != "\\") {
      std::optional<std::string> virt = FileLookup().ToVirtualPath(e->m_Path);
      if (virt)
        e->m_Path = *virt;
      else
        e->m_Flags.m_Inactive = 1;
    }
    // Two disk paths may name one tree path; the first keeps it, as on load.
    if (FindPath(e->m_Path)) continue;
    std::string path = e->m_Path;
    m_Entries.insert(LowerBound(path), std::move(e));
  }
  m_VirtualForm = true;
}

void CFileAccessTab::ToDiskForm() {
  if (!m_VirtualForm) return;
  EntryList old;
  old.swap(m_Entries);
  for (auto& e : old) {
    // Entries that were never translated only lose the inactive mark. An active entry whose
    // virtual path no longer maps to disk is dropped.
    if (e->m_Flags.m_Inactive || e->IsDefaultPermissions() || e->m_Path == "\\") {
      e->m_Flags.m_Inactive = 0;
    } else {
      std::optional<std::string> disk = FileLookup().ToDiskPath(e->m_Path);
      if (!disk) continue;
      e->m_Path = *disk;
    }
    if (FindPath(e->m_Path)) continue;
    std::string path = e->m_Path;
    m_Entries.insert(LowerBound(path), std::move(e));
  }
  m_VirtualForm = false;
}
