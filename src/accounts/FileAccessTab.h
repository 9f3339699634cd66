// The path list of one account record: path entries sorted by path (case-insensitive, unique),
// the editing rules that keep the list consistent, the initial lists, reading and writing the
// list in the account database file, and the switch between disk and virtual-file-system paths.
// Owned by its account record; changed under "User Data" exclusive, read under it shared.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/UserPerms.h"

class CScrambledFile;

// Paths are cut here: the account database's path fields hold at most this many characters.
constexpr size_t MAX_LOCAL_PATH = 259;
// The stored text of a list's default-permissions entry (any path beginning with a space is one).
inline constexpr const char* DEFAULT_PERMISSIONS_PATH = " [default permissions]";

struct SPathEntry {
  std::string m_Path;
  std::string m_Alias;
  UserPerms m_Flags;

  bool IsDefaultPermissions() const { return !m_Path.empty() && m_Path[0] == ' '; }
};

// The twelve stored fields of an entry, in file order.
struct SStoredPathFields {
  int32_t m_Create = PERM_UNDEFINED, m_Delete = PERM_UNDEFINED, m_Deny = 0, m_Execute = PERM_UNDEFINED,
          m_Home = 0, m_List = PERM_UNDEFINED, m_Mapping = 0, m_Read = PERM_UNDEFINED, m_Recursive = 0,
          m_Remove = PERM_UNDEFINED, m_Root = 0, m_Write = PERM_UNDEFINED;
  static SStoredPathFields From(const UserPerms& perms);
  // Each permission masked to 2 bits, each flag to 1 bit; the inactive mark off.
  UserPerms ToPerms() const;
};

class CFileAccessTab {
 public:
  using EntryList = std::vector<std::unique_ptr<SPathEntry>>;

  CFileAccessTab() = default;
  CFileAccessTab(const CFileAccessTab& other);
  CFileAccessTab& operator=(const CFileAccessTab& other);

  const EntryList& Entries() const { return m_Entries; }
  void Clear() { m_Entries.clear(); }

  // Initial lists: a new record's single default-permissions entry (every permission undefined),
  // and the first default set's three entries. An empty working directory leaves out the third.
  void SetNewRecordList();
  void SetDefaultSetList(const std::string& workingDirectory);

  // The operator's page: the fields of the entry being edited.
  UserPerms m_CurPerms = UserPerms::NewEntry();
  std::string m_CurAlias;

  // Inserts a new entry at its sorted place and stores the current entry fields into it, under
  // the editing rules. None when the list already holds the path ("This path already exist.").
  SPathEntry* AddPath(const std::string& path);
  // False when the path is not in the list.
  bool DeletePath(const std::string& path);
  bool UpdatePath(const std::string& path);
  SPathEntry* FindPath(const std::string& path);
  const SPathEntry* FindPath(const std::string& path) const;
  // First entry, not inactive, with Home (resp. Root).
  const SPathEntry* FindHome() const;
  const SPathEntry* FindRoot() const;

  // An entry as the database holds it: fields masked, path cut at MAX_LOCAL_PATH characters. A
  // path already in the list is dropped with the duplicate warning; false then.
  bool InsertStored(const std::string& path, const std::string& alias, const SStoredPathFields& fields);

  // Reads the list from the account database file, applying the path replacement of the command
  // line ("-ReplacePathFrom"/"-ReplacePathTo") and dropping duplicates. False when the file ended
  // inside the list (what was read is kept).
  bool Load(CScrambledFile& file, const std::string& replaceFrom, const std::string& replaceTo);
  // Writes disk paths, whichever form the list is held in.
  bool Save(CScrambledFile& file) const;

  // The switch between disk paths and the paths of the running virtual file system (through the
  // installed file look-up); each runs only from the other form.
  bool IsVirtualForm() const { return m_VirtualForm; }
  void ToVirtualForm();
  void ToDiskForm();

  // The editing rules applied to fields about to be stored on the entry of `path`; `now` makes
  // the hexadecimal alias of a one-character directory name.
  static void ApplyEditingRules(const std::string& path, UserPerms& perms, std::string& alias, long long now);
  static bool IsValidAlias(const std::string& alias);

 private:
  EntryList::iterator LowerBound(const std::string& path);
  void StoreCurrent(SPathEntry& entry);
  std::string DiskPathOf(const SPathEntry& entry) const;

  EntryList m_Entries;
  bool m_VirtualForm = false;
};
