// Local paths keep the Windows form ("C:\ftp\pub"); without a running tree a client names drives
// as "/c/..." and the first component becomes the drive. Every refusal writes exactly one trace
// line at level D; the texts are grepped by operators, so they stay literal at the refusing line.
#include "accounts/PathResolver.h"

#include <optional>
#include <vector>

#include "accounts/FileLookup.h"
#include "host/Text.h"
#include "accounts/User.h"
#include "host/Log.h"
#include "host/Options.h"
#include "host/RwLock.h"
#include "host/ServerFiles.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Wildcard.h"

namespace {

// Shortcut and link hops allowed in one path before it is refused as a loop.
constexpr int MAX_LINK_HOPS = 40;
constexpr uint32_t REFUSED_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

bool IsDriveLetter(char c) { return platform::IsAsciiLetter(c); }

std::string WithoutTrailingSlash(const std::string& path) {
  if (path.size() > 1 && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

// path is dir or lies below it (whole components, any letter case); "\" holds everything.
bool IsUnderDir(const std::string& path, const std::string& dir) {
  if (dir == "\\") return true;
  std::string d = WithoutTrailingSlash(dir);
  if (!StartsWithNoCase(path, d)) return false;
  return path.size() == d.size() || path[d.size()] == '\\';
}

// The part of path below dir ("" or "\rest"); path must lie under dir.
std::string RestBelow(const std::string& path, const std::string& dir) {
  if (dir == "\\") return path.empty() || path[0] == '\\' ? path : "\\" + path;
  return path.substr(WithoutTrailingSlash(dir).size());
}

std::string ClientFormUnderAlias(const std::string& rootPath, const std::string& alias, const std::string& rest) {
  std::string out = rootPath.empty() ? "\\" : rootPath;
  if (out.back() != '\\') out += '\\';
  out += alias;
  if (rest.empty() || rest[0] != '\\') out += '\\';
  out += rest;
  return out;
}

std::string RootPathOf(const CUser* user) {
  const SPathEntry* root = user->RootEntry();
  return root ? root->m_Path : "\\";
}

bool IsRootMapping(const CUser* user) {
  const SPathEntry* root = user->RootEntry();
  return root && root->m_Flags.m_Map;
}

// The active mapping entries of every level, user first.
std::vector<const SPathEntry*> MappingEntries(const CUser* user) {
  std::vector<const SPathEntry*> out;
  const CUser* levels[4];
  int n = user->Levels(levels);
  for (int i = 0; i < n; ++i)
    for (const auto& e : levels[i]->m_Paths.Entries())
      if (e->m_Flags.m_Map && !e->m_Flags.m_Inactive) out.push_back(e.get());
  return out;
}

const SPathEntry* MappingAbove(const CUser* user, const std::string& entryPath) {
  for (const SPathEntry* m : MappingEntries(user))
    if (!m->IsDefaultPermissions() && IsUnderDir(entryPath, m->m_Path)) return m;
  return nullptr;
}

void MergeEntry(UserPerms& perms, const UserPerms& e) {
  if (e.m_Create != PERM_UNDEFINED) perms.m_Create = e.m_Create;
  if (e.m_Delete != PERM_UNDEFINED) perms.m_Delete = e.m_Delete;
  if (e.m_Execute != PERM_UNDEFINED) perms.m_Execute = e.m_Execute;
  if (e.m_List != PERM_UNDEFINED) perms.m_List = e.m_List;
  if (e.m_Read != PERM_UNDEFINED) perms.m_Read = e.m_Read;
  if (e.m_Remove != PERM_UNDEFINED) perms.m_Remove = e.m_Remove;
  if (e.m_Write != PERM_UNDEFINED) perms.m_Write = e.m_Write;
  perms.m_Map = e.m_Map;
  perms.m_Home = e.m_Home;
  perms.m_Deny = e.m_Deny;
  perms.m_Recursive = e.m_Recursive;
  perms.m_Root = e.m_Root;
}

std::string PermsText(const UserPerms& p) {
  std::string t;
  t += p.m_Create == PERM_ALLOWED ? "Create " : "";
  t += p.m_Delete == PERM_ALLOWED ? "Delete " : "";
  t += p.m_Deny ? "Deny " : "";
  t += p.m_Execute == PERM_ALLOWED ? "Execute " : "";
  t += p.m_Home ? "Home " : "";
  t += p.m_List == PERM_ALLOWED ? "List " : "";
  t += p.m_Map ? "Map " : "";
  t += p.m_Read == PERM_ALLOWED ? "Read " : "";
  t += p.m_Recursive ? "Recursive " : "";
  t += p.m_Remove == PERM_ALLOWED ? "Remove " : "";
  t += p.m_Root ? "Root " : "";
  t += p.m_Write == PERM_ALLOWED ? "Write " : "";
  return t;
}

// Resolves "." and "..", refuses the illegal components. The result starts with the drive
// ("x:") or "\"; ".." never climbs above that start.
bool Normalise(const std::string& full, std::string& out) {
  std::string start;
  size_t pos = 0;
  if (full.size() >= 2 && full[1] == ':') {
    start = full.substr(0, 2);
    pos = 2;
  }
  std::vector<std::string> components;
  while (pos <= full.size()) {
    size_t next = full.find('\\', pos);
    std::string c = full.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    pos = next == std::string::npos ? full.size() + 1 : next + 1;
    if (c.empty()) continue;
    if (c[0] == ' ' && (c.size() == 1 || c[1] == '.')) {
      Log(LC_DEBUG, "Illegal path: Space can not be followed by '.' or '\\'.");
      return false;
    }
    if (c.compare(0, 3, "...") == 0) {
      Log(LC_DEBUG, "Illegal path: '...' is not allowed.");
      return false;
    }
    if (c == ".") continue;
    if (c == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(c);
  }
  out = start;
  for (const std::string& c : components) out += "\\" + c;
  if (out.empty()) out = "\\";
  // A path cut to fit would name another file than the client asked for.
  if (out.size() > MAX_LOCAL_PATH) {
    Log(LC_DEBUG, "Illegal path: Path is too long.");
    return false;
  }
  return true;
}

// What one look at a plain path found; m_Path is empty when no such look answered.
struct SPlainLook {
  std::string m_Path;
  SFoundFile m_Found;
  bool m_Exists = false;
};

bool HasShortcutName(const std::string& local) {
  for (size_t at = local.find('.'); at != std::string::npos; at = local.find('.', at + 1)) {
    size_t end = at + 4;
    if (end <= local.size() && (end == local.size() || local[end] == '\\') && EqualNoCase(local.substr(at, 4), ".lnk"))
      return true;
  }
  return false;
}

// Replaces every shortcut component (".lnk" file or host symbolic link) by its target, from the
// first component on, so permissions are checked on the place the path really opens; each existing
// component takes the disk's spelling, so entries are matched against the names really opened.
// With keepLast the last component stays itself, as DELE, RNFR and RMD act on a shortcut.
// `plain` is filled when the common case (no shortcut, no link, every name as the disk spells it)
// was seen in one look: then the look's result also answers for the path's last component.
bool ResolveLinks(std::string& local, bool keepLast, SPlainLook& plain) {
  plain = SPlainLook();
  if (!HasShortcutName(local) && FileLookup().LookAtPlainPath(local, plain.m_Found, plain.m_Exists)) {
    plain.m_Path = local;
    return true;
  }
  for (int hops = 0; hops <= MAX_LINK_HOPS; ++hops) {
    bool replaced = false;
    size_t pos = local.size() >= 2 && local[1] == ':' ? 3 : 1;
    while (pos <= local.size() && !replaced) {
      size_t next = local.find('\\', pos);
      size_t end = next == std::string::npos ? local.size() : next;
      if (end > pos) {
        std::string prefix = local.substr(0, end);
        std::string target;
        std::string disk;
        ELinkResult r = FileLookup().ResolveLink(prefix, target, &disk);
        if (keepLast && end == local.size()) r = ELinkResult::NotALink;
        // Only the letters' case may change: the same names, as the disk spells them.
        if (disk.size() == prefix.size() && EqualNoCase(disk, prefix)) local.replace(0, end, disk);
        if (r == ELinkResult::Broken) {
          Log(LC_DEBUG, "GetPath(): Access denied - Link target can not be resolved.");
          return false;
        }
        if (r == ELinkResult::Resolved) {
          std::string joined = target + local.substr(end);
          if (!Normalise(joined, local)) return false;
          replaced = true;
        }
      }
      pos = end + 1;
    }
    if (!replaced) return true;
  }
  Log(LC_DEBUG, "GetPath(): Access denied - Link target can not be resolved.");
  return false;
}

// Entries match without regard to letter case, but a spelling other than the path's must name the
// very entry the path resolved to: two folders that differ only in case never borrow each other's
// rights. pathPart equals entryPath ignoring case.
bool IsSameOnDisk(const std::string& entryPath, const std::string& pathPart) {
  size_t from = entryPath.size() >= 2 && entryPath[1] == ':' ? 2 : 0;  // drive letters are no names
  if (entryPath.compare(from, std::string::npos, pathPart, from) == 0) return true;
  return FileLookup().IsSameEntry(entryPath, pathPart);
}

bool IsAnyLevelPattern(const CUser* user, const std::string& name, bool wanted) {
  size_t cut = name.find_last_of("\\/");
  std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  const CUser* levels[4];
  int n = user->Levels(levels);
  for (int i = 0; i < n; ++i) {
    const SBannedFilesPage& b = levels[i]->m_Banned;
    if (platform::MatchWildcardList(wanted ? b.m_WantedFiles : b.m_UnwantedFiles, last)) return true;
  }
  return false;
}

// Some active entry of the user's levels names exactly this folder.
bool IsGrantedFolder(const CUser* user, const std::string& localPath) {
  const CUser* levels[4];
  int n = user->Levels(levels);
  for (int i = 0; i < n; ++i)
    for (const auto& e : levels[i]->m_Paths.Entries())
      if (!e->m_Flags.m_Inactive && !e->m_Path.empty() && !e->IsDefaultPermissions() &&
          EqualNoCase(WithoutTrailingSlash(e->m_Path), WithoutTrailingSlash(localPath)))
        return true;
  return false;
}

// A folder that an entry grants is renamed or removed only with the Remove right of the folder
// above it: its own entry would otherwise let its users move it away (into a read-only root) or
// remove it, breaking it for every account that uses it.
bool ParentAllowsRemoval(const CUser* user, const std::string& localPath) {
  size_t cut = WithoutTrailingSlash(localPath).find_last_of('\\');
  if (cut == std::string::npos) return false;
  std::string parent = localPath.substr(0, cut);
  if (parent.size() == 2 && parent[1] == ':') parent += '\\';
  if (parent.empty()) parent = "\\";
  UserPerms perms;
  return GetUserPermsOnPath(user, parent, &perms, nullptr, FA_RMDIR) && perms.m_Remove == PERM_ALLOWED;
}

}  // namespace

std::string ToLocalPath(const std::string& clientPath) {
  std::string local = clientPath;
  for (char& c : local)
    if (c == '/') c = '\\';
  if (!FileLookup().IsTreeRunning() && local.size() >= 2 && local[0] == '\\' && IsDriveLetter(local[1]) &&
      (local.size() == 2 || local[2] == '\\'))
    local = std::string(1, local[1]) + ":" + local.substr(2);
  return local;
}

std::string ToClientPath(const std::string& localPath) {
  return ToClientPath(localPath, Options().m_VisualFileSystemType);
}

std::string ToClientPath(const std::string& localPath, int visualType) {
  if (visualType != 0) return localPath;
  std::string client = localPath;
  for (char& c : client)
    if (c == '\\') c = '/';
  if (client.size() >= 2 && client[1] == ':') client = "/" + client.substr(0, 1) + client.substr(2);
  if (client.size() > 1 && client.back() == '/') client.pop_back();
  return client;
}

bool IsPartOfPath(const CUser* user, const SPathEntry& entry, const std::string& localPath, bool recursive) {
  if (entry.m_Flags.m_Inactive) return false;
  const SPathEntry* root = user->RootEntry();
  if (!entry.m_Flags.m_Deny && !entry.m_Flags.m_Map && root && root->m_Flags.m_Map && root != &entry) {
    // Below a mapped root, an entry applies only where the client can reach it: inside the root
    // or inside a mapped directory.
    if (!IsUnderDir(entry.m_Path, root->m_Path) && !MappingAbove(user, entry.m_Path)) return false;
  }
  if (entry.m_Path == "\\" && recursive) {
    Log(LC_DEBUG, "IsPartOfPath(): Accepting '\\' + Recursive as global access to all paths.");
    return true;
  }
  std::string e = WithoutTrailingSlash(entry.m_Path);
  std::string p = WithoutTrailingSlash(localPath);
  if (e == "\\") e.clear();
  if (p == "\\") p.clear();
  if (!StartsWithNoCase(p, e)) return false;
  if (p.size() != e.size() && (p[e.size()] != '\\' || !recursive)) return false;
  return IsSameOnDisk(e, p.substr(0, e.size()));
}

bool GetUserPermsOnPath(const CUser* user, const std::string& localPath, UserPerms* perms, std::string* clientPath,
                        int mode) {
  if (!user) return false;
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  std::string path = localPath;
  if (clientPath) *clientPath = localPath;
  UserPerms merged;
  if (perms) merged = *perms;
  merged.m_Create = merged.m_Delete = merged.m_Execute = merged.m_List = PERM_DENIED;
  merged.m_Read = merged.m_Remove = merged.m_Write = PERM_DENIED;
  merged.m_Map = merged.m_Root = merged.m_Recursive = merged.m_Home = merged.m_Deny = 0;

  int base = mode & ~FA_UNIQUE;
  if (base == FA_READ || base == FA_WRITE || base == FA_DELETE) {
    size_t cut = path.find_last_of('\\');
    if (cut != std::string::npos) path.erase(cut);
  }

  const SPathEntry* matched = nullptr;
  const CUser* levels[4];
  int n = user->Levels(levels);
  for (int i = n - 1; i >= 0; --i) {
    for (const auto& e : levels[i]->m_Paths.Entries()) {
      if (e->m_Flags.m_Inactive || e->m_Path.empty()) continue;
      if (e->IsDefaultPermissions()) {
        MergeEntry(merged, e->m_Flags);
      } else if (IsPartOfPath(user, *e, path, e->m_Flags.m_Recursive)) {
        MergeEntry(merged, e->m_Flags);
        matched = e.get();
      }
    }
  }
  if (perms) *perms = merged;
  if (!matched) {
    Log(LC_DEBUG, "GetUserPermsOnPath(): Access denied. Path not found.");
    return false;
  }
  Logf(LC_DEBUG, "GetUserPermsOnPath(%s): Perms= %s", localPath.c_str(), PermsText(merged).c_str());
  if (matched->m_Flags.m_Deny) {
    Log(LC_DEBUG, "GetUserPermsOnPath(): Access denied. Path has DENY flag.");
    return false;
  }
  if (!clientPath) return true;

  const SPathEntry* root = user->RootEntry();
  std::string rootPath = RootPathOf(user);
  if (matched != root) {
    if (matched->m_Flags.m_Map) {
      *clientPath = ClientFormUnderAlias(rootPath, matched->m_Alias, RestBelow(localPath, matched->m_Path));
    } else if (!IsUnderDir(*clientPath, rootPath)) {
      const SPathEntry* mapping = MappingAbove(user, matched->m_Path);
      if (mapping && mapping != root)
        *clientPath = ClientFormUnderAlias(rootPath, mapping->m_Alias, RestBelow(localPath, mapping->m_Path));
    }
  }
  if (IsRootMapping(user) && IsUnderDir(*clientPath, rootPath)) {
    std::string rest = RestBelow(*clientPath, rootPath);
    *clientPath = rest.empty() ? "\\" : rest;
  }
  return true;
}

namespace {

// What every step of GetPath reads: how the account sees the disk, and the access asked for.
struct SPathView {
  const CUser* m_User = nullptr;
  bool m_TreeRunning = false;
  const SPathEntry* m_Root = nullptr;
  bool m_RootIsMap = false;
  std::string m_RootPath;
  int m_Mode = 0;  // with FA_UNIQUE
  int m_Base = 0;  // without
};

SPathView ViewOf(const CUser* user, int mode) {
  SPathView view;
  view.m_User = user;
  view.m_TreeRunning = FileLookup().IsTreeRunning();
  view.m_Root = user->RootEntry();
  view.m_RootIsMap = IsRootMapping(user);
  view.m_RootPath = RootPathOf(user);
  view.m_Mode = mode;
  view.m_Base = mode & ~FA_UNIQUE;
  return view;
}

// Step 1: backslash form; "\x\rest" names drive x when the whole disk is the client's view.
std::string BackslashForm(const SPathView& view, const std::string& path) {
  std::string local = path;
  for (char& c : local)
    if (c == '/') c = '\\';
  if (!view.m_TreeRunning && view.m_Root && !view.m_RootIsMap && local.size() >= 2 && local[0] == '\\' &&
      IsDriveLetter(local[1]) && (local.size() == 2 || local[2] == '\\'))
    local = std::string(1, local[1]) + ":" + local.substr(2);
  return local;
}

// The session's directory as a local folder ending in "\", for a relative path to follow.
std::string CurrentFolder(const SPathView& view, const std::string& currentDir) {
  std::string cur;
  if (view.m_RootIsMap) {
    // Below a mapped root the client's directory is root-relative: no drive rule applies.
    std::string relative = currentDir;
    for (char& c : relative)
      if (c == '/') c = '\\';
    cur = WithoutTrailingSlash(view.m_RootPath) + (relative.empty() || relative[0] != '\\' ? "\\" : "") + relative;
  } else {
    cur = ToLocalPath(currentDir);
  }
  if (cur.empty() || cur.back() != '\\') cur += '\\';
  return cur;
}

// Step 2: the full path, before "." and "..". Nothing for "x:name", a drive without its root.
std::optional<std::string> FullPath(const SPathView& view, const std::string& local, const std::string& currentDir,
                                    bool asRelative) {
  if (!asRelative && !local.empty() && local[0] == '\\') {
    // From the root: the account's root, unless the path names a drive or the tree answers it.
    std::string basePath = view.m_RootPath;
    if (basePath.back() != '\\') basePath += '\\';
    bool hasDrive = local.find(':') != std::string::npos;
    if ((!view.m_TreeRunning && !hasDrive) || view.m_RootIsMap) return basePath + local.substr(1);
    return local;
  }
  if (local.size() >= 2 && local[1] == ':') {
    if (local.size() == 2) return local + "\\";
    if (local[2] == '\\') return local;
    return std::nullopt;
  }
  if (!local.empty() && local[0] == '\\') return local;
  return CurrentFolder(view, currentDir) + local;
}

// Step 4: a drive is named with its root ("\c" and "c:" become "c:\"); the tree's root is "\".
void ToDriveForm(const SPathView& view, std::string& local) {
  if (view.m_TreeRunning) {
    if (local.empty()) local = "\\";
    return;
  }
  if (local.size() == 2 && local[0] == '\\' && IsDriveLetter(local[1])) local = std::string(1, local[1]) + ":";
  if (local.size() == 2 && local[1] == ':') local += "\\";
}

// Step 5: a first component below the root that is a mapping's alias stands for the mapped path.
void ReplaceMappingAlias(const SPathView& view, std::string& local) {
  if (!IsUnderDir(local, view.m_RootPath)) return;
  std::string rest = RestBelow(local, view.m_RootPath);
  size_t end = rest.find('\\', 1);
  // The root itself has nothing below it.
  std::string first = rest.size() > 1 ? rest.substr(1, end == std::string::npos ? std::string::npos : end - 1) : "";
  if (first.empty()) return;
  for (const SPathEntry* m : MappingEntries(view.m_User)) {
    if (m == view.m_Root || m->m_Alias.empty() || !EqualNoCase(m->m_Alias, first)) continue;
    std::string mapped = WithoutTrailingSlash(m->m_Path) + (end == std::string::npos ? std::string() : rest.substr(end));
    if (mapped.size() == 2 && mapped[1] == ':') mapped += '\\';
    local = mapped;
    return;
  }
}

// Step 7: drops a trailing "\" (a drive's root keeps it) and returns the last component.
std::string TakeName(std::string& local) {
  if (local.size() > 3 && local.back() == '\\') local.pop_back();
  size_t cut = local.find_last_of('\\');
  return cut == std::string::npos ? local : local.substr(cut + 1);
}

// Step 8: an upload needs a name, and one that no level bans.
bool IsBannedUpload(const SPathView& view, const std::string& name) {
  if (view.m_Base != FA_WRITE || !(name.empty() || IsBannedFile(view.m_User, name))) return false;
  Logf(LC_FILE, "Upload of file '%s' is rejected. It is banned!", name.empty() ? "*empty nane*" : name.c_str());
  return true;
}

// Step 10: the drive level (without the tree): the list of drives, or one drive's root. Only
// CWD, and LIST with the List right, get there.
bool GetDriveLevel(const SPathView& view, const UserPerms& perms, std::string local, std::string client,
                   std::string name, PathResult& result) {
  if (!(view.m_Base == FA_CHDIR || (view.m_Base == FA_LIST && perms.m_List))) {
    Log(LC_DEBUG, "GetPath(): Access denied - (mode == FA_CHDIR) || ((mode == FA_LIST) && UserPerms.m_List)");
    return false;
  }
  if (local.size() == 2 && local[0] == '\\' && name.size() == 1) {
    local = name + ":\\";
    client = local;
    name.clear();
  } else if (local.size() == 3 && local[1] == ':' && local[2] == '\\') {
    // A drive's root stays itself, so that a client can enter a drive.
    name.clear();
  } else {
    local = client = "\\";
    name.clear();
  }
  result.m_LocalPath = local;
  result.m_ClientPath = ToClientPath(client);
  result.m_Name = name;
  return true;
}

// Step 11, for the modes that act on an existing entry: the right the mode needs, on the path and
// on the entry itself.
bool ModeAllowsEntry(const SPathView& view, const std::string& local, const SFoundFile& found,
                     const UserPerms& perms) {
  CFileLookup& lookup = FileLookup();
  const CUser& user = *view.m_User;
  const int base = view.m_Base;
  bool isDir = (found.m_Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (base == FA_READ && (isDir || !perms.m_Read || !lookup.HasAccess(user, found, VF_READ))) {
    Log(LC_DEBUG,
        "GetPath():  Access denied - (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !UserPerms.m_Read)");
    return false;
  }
  if (base == FA_RMDIR && (!isDir || !perms.m_Remove || !lookup.HasAccess(user, found, VF_WRITE))) {
    Log(LC_DEBUG,
        "GetPath():  Access denied - (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)\t|| !UserPerms.m_Remove)");
    return false;
  }
  if (base == FA_RMDIR && IsGrantedFolder(view.m_User, local) && !ParentAllowsRemoval(view.m_User, local)) {
    Log(LC_DEBUG, "GetPath():  Access denied - Folder granted by an entry. Missing REMOVE perms on its parent.");
    return false;
  }
  if (base == FA_DELETE && (isDir || !perms.m_Delete || !lookup.HasAccess(user, found, VF_WRITE))) {
    Log(LC_DEBUG,
        "GetPath():  Access denied - (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)|| !UserPerms.m_Delete)");
    return false;
  }
  if (base == FA_LIST && (!isDir || !perms.m_List || !lookup.HasAccess(user, found, VF_READ | VF_EXECUTE))) {
    Log(LC_DEBUG,
        "GetPath():  Access denied - (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !UserPerms.m_List)");
    return false;
  }
  if (base == FA_CHDIR && (!isDir || !lookup.HasAccess(user, found, VF_EXECUTE))) {
    Log(LC_DEBUG, "GetPath():  Access denied - (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)");
    return false;
  }
  return true;
}

// The path's own look in step 6 already answered for it when it saw the plain path: nothing
// changed on our side since.
bool FindTarget(const SPlainLook& plain, const std::string& local, SFoundFile& found) {
  if (plain.m_Path.empty() || WithoutTrailingSlash(plain.m_Path) != local) return FileLookup().Find(local, found);
  if (plain.m_Exists) found = plain.m_Found;
  return plain.m_Exists;
}

// Step 11 for READ, RMDIR, DELETE, LIST and CHDIR: the entry exists, is no hidden or system
// entry, and the mode's right holds. READ and DELETE report its size and time.
bool CheckExistingTarget(const SPathView& view, const std::string& local, const SPlainLook& plain,
                         const UserPerms& perms, PathResult& result) {
  SFoundFile found;
  if (!FindTarget(plain, local, found)) {
    Log(LC_DEBUG, "GetPath(): File does not exist.");
    return false;
  }
  if (found.m_Attributes & REFUSED_ATTRIBUTES) {
    Log(LC_DEBUG,
        "GetPath(): Access denied - Data.dwFileAttributes & "
        "(FILE_ATTRIBUTE_HIDDEN|FILE_ATTRIBUTE_SYSTEM|FILE_ATTRIBUTE_TEMPORARY)");
    return false;
  }
  if (!ModeAllowsEntry(view, local, found, perms)) return false;
  if (view.m_Base == FA_READ || view.m_Base == FA_DELETE) {
    result.m_Size = found.m_Size;
    result.m_Time = found.m_Time;
  }
  return true;
}

// Step 11 for WRITE and MKDIR: the right to create, a visible name, a parent folder that exists
// and may be written, and for WRITE over an existing file the right to replace it.
bool CheckNewTarget(const SPathView& view, const std::string& local, const SPlainLook& plain,
                    const std::string& name, const UserPerms& perms) {
  CFileLookup& lookup = FileLookup();
  const CUser& user = *view.m_User;
  if (view.m_Base == FA_WRITE && !perms.m_Write) {
    Log(LC_DEBUG, "GetPath():  Access denied - UserPerms.m_Write");
    return false;
  }
  if (view.m_Base == FA_MKDIR && !perms.m_Create) return false;
  // A hidden name is never listed, entered, deleted or removed: made by a client it could
  // never be undone.
  if (!name.empty() && name[0] == '.') {
    Log(LC_DEBUG,
        "GetPath():  Data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN|FILE_ATTRIBUTE_SYSTEM|FILE_ATTRIBUTE_TEMPORARY)");
    return false;
  }
  if (view.m_TreeRunning && (local.empty() || local == "\\")) {
    Log(LC_DEBUG, "GetPath():  Access denied - VfSys Root directory is read only.");
    return false;
  }
  std::string parent = local.substr(0, local.size() - name.size());
  if (parent.size() >= 4) {
    SFoundFile dir;
    if (!lookup.Find(WithoutTrailingSlash(parent), dir)) {
      Log(LC_DEBUG, "GetPath():  Access denied - Invalid path - parent does not exist.");
      return false;
    }
    if (!(dir.m_Attributes & FILE_ATTRIBUTE_DIRECTORY) || !lookup.HasAccess(user, dir, VF_WRITE)) {
      Log(LC_DEBUG, "GetPath():  Access denied - Invalid path - parent is not a directory.");
      return false;
    }
  }
  SFoundFile found;
  if (view.m_Base == FA_MKDIR || !FindTarget(plain, local, found)) return true;
  if (found.m_Attributes & REFUSED_ATTRIBUTES) {
    Log(LC_DEBUG,
        "GetPath():  Data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN|FILE_ATTRIBUTE_SYSTEM|FILE_ATTRIBUTE_TEMPORARY)");
    return false;
  }
  if (!perms.m_Delete || !lookup.HasAccess(user, found, VF_WRITE)) {
    Log(LC_DEBUG, "GetPath():  Access denied - File exist. Missing DELETE perms to overwrite.");
    return false;
  }
  if (view.m_Mode & FA_UNIQUE) {
    Log(LC_DEBUG, "GetPath():  Access denied - File exist. FA_UNIQUE specified.");
    return false;
  }
  return true;
}

}  // namespace

bool GetPath(const CUser* user, const std::string& path, const std::string& currentDir, int mode, bool asRelative,
             PathResult& result) {
  result = PathResult();
  if (!user) return false;
  // A name with a control byte could forge lines in listings and logs: no command may make or use one.
  if (HasControlBytes(path)) {
    Log(LC_DEBUG, "Illegal path: Control characters are not allowed.");
    return false;
  }
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const SPathView view = ViewOf(user, mode);

  // Steps 1 to 3: the full local path, "." and ".." applied.
  std::optional<std::string> full = FullPath(view, BackslashForm(view, path), currentDir, asRelative);
  std::string local;
  if (!full || !Normalise(*full, local)) return false;
  ToDriveForm(view, local);
  ReplaceMappingAlias(view, local);
  // Step 6: shortcuts and links; DELE, RNFR and RMD act on a shortcut itself.
  SPlainLook plain;
  if (!view.m_TreeRunning && !ResolveLinks(local, view.m_Base == FA_DELETE || view.m_Base == FA_RMDIR, plain)) {
    return false;
  }

  Logf(LC_DEBUG, "GetPath(): '%s'", local.c_str());
  std::string name = TakeName(local);
  if (IsBannedUpload(view, name)) return false;

  // Step 9: path permissions.
  UserPerms perms;
  std::string client;
  if (!GetUserPermsOnPath(user, local, &perms, &client, mode)) return false;
  if (!view.m_TreeRunning && local.size() <= 3) return GetDriveLevel(view, perms, local, client, name, result);

  // Step 11: the target on the disk or in the tree; never one of the server's own files.
  CRwLockHolder vfsLock(VfSysLock(), CRwLock::Shared);
  if (IsServerOwnPath(local, mode)) {
    Log(LC_DEBUG, "GetPath(): Access denied - The path is one of the server's own files.");
    return false;
  }
  switch (view.m_Base) {
    case FA_READ:
    case FA_RMDIR:
    case FA_DELETE:
    case FA_LIST:
    case FA_CHDIR:
      if (!CheckExistingTarget(view, local, plain, perms, result)) return false;
      break;
    case FA_WRITE:
    case FA_MKDIR:
      if (!CheckNewTarget(view, local, plain, name, perms)) return false;
      break;
    default:
      Log(LC_DEBUG, "*****GetPath()****** Called with unknown mode!");
      return false;
  }
  result.m_LocalPath = local;
  result.m_ClientPath = ToClientPath(client);
  result.m_Name = name;
  return true;
}

bool IsServerOwnPath(const std::string& localPath, int mode) {
  // While the tree runs the local path is virtual: its disk path decides.
  CFileLookup& lookup = FileLookup();
  std::string disk = localPath;
  if (lookup.IsTreeRunning()) {
    std::optional<std::string> mapped = lookup.ToDiskPath(localPath);
    if (!mapped) return false;
    disk = *mapped;
  }
  const CServerFiles& own = CServerFiles::Instance();
  return own.IsOwnFile(disk) || ((mode & ~FA_UNIQUE) == FA_RMDIR && own.HoldsOwnFiles(disk));
}

bool IsBannedFile(const CUser* user, const std::string& name) {
  if (!user) return false;
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  return IsAnyLevelPattern(user, name, false);
}

bool IsDupeException(const CUser* user, const std::string& name) {
  if (!user) return false;
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  return IsAnyLevelPattern(user, name, true);
}

void GetMappedDirs(const CUser* user, std::string& text) {
  if (!user) return;
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  for (const SPathEntry* m : MappingEntries(user)) {
    if (m->m_Alias.empty() || m->IsDefaultPermissions() || m->m_Path.empty() || m == user->RootEntry()) continue;
    text += ";" + m->m_Alias + ";" + m->m_Path;
  }
}
