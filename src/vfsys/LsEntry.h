// One collected entry of a listing: a copy of the find record, the link target when the entry
// is a link, and the entries below it for recursive listings. Lives in the request's arena.
#pragma once
#include <type_traits>

#include "platform/FileSystem.h"

struct LsEntry {
  const char* m_Name = nullptr;         // found name, drive string or alias
  SFileStatus m_Find;                   // attributes, times and size as found
  bool m_HasTime = false;               // false for drive entries: they have no times
  const char* m_LinkTarget = nullptr;   // set: the entry is a link (shortcut, host link or alias)
  const char* m_DisplayName = nullptr;  // replaces the name when set
  LsEntry* m_Next = nullptr;            // next entry of the same directory
  LsEntry* m_Children = nullptr;        // entries of the sub-directory, recursive listings only
  // The tree's node joins here with the virtual file system (a node reference held until the
  // request ends); plain-disk entries never have one.

  const char* ShownName() const { return m_DisplayName ? m_DisplayName : m_Name; }
  bool IsLink() const { return m_LinkTarget != nullptr; }
  bool IsDirectory() const { return (m_Find.m_Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};
static_assert(std::is_trivially_destructible_v<LsEntry>, "entries are freed with their arena");
