// Gathers the entries of a listing from the plain disk or, at the root "\", from the drive list:
// filters hidden and system entries, resolves shortcuts and host links to their targets, adds the
// account's mapped directories in its home directory, and descends for recursive listings.
#pragma once
#include <string>

#include "vfsys/LsOptions.h"
#include "vfsys/LsPriority.h"

class CBlockArena;
struct LsEntry;
struct SFileStatus;
struct SLsAccountView;

// One per request, on the worker that builds it. The arena and the account view are borrowed for
// the collector's life; every entry and string it returns lives in the arena.
class CLsCollector {
 public:
  CLsCollector(CBlockArena& arena, const SLsOptions& options, const SLsAccountView& account, int visualType,
               CLsPriority priority = CLsPriority(0));

  // path: the directory, "\" and the pattern (no "\" before an empty pattern); pattern: the last
  // component of path. The entries in enumeration order, linked by m_Next; null when none.
  LsEntry* Collect(const std::string& path, const std::string& pattern);

 private:
  void CollectDrives(LsEntry**& tail);
  void CollectDisk(const std::string& dir, const std::string& path, const std::string& pattern, LsEntry**& tail);
  // False when the entry must not be listed at all.
  bool ResolveLink(const std::string& fullPath, LsEntry& entry);
  void CollectAliases(const std::string& pattern, LsEntry**& tail);
  LsEntry* NewEntry(const std::string& name, const SFileStatus& status, bool hasTime);

  CBlockArena& m_Arena;
  SLsOptions m_Options;
  const SLsAccountView& m_Account;
  int m_VisualType;
  CLsPriority m_Priority;
};
