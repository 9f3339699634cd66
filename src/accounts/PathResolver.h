// Path permissions and path resolution: turns a client's path into a local path, merges the path
// lists of a user's levels into the permissions for that path, asks the file look-up (tree or
// disk) whether the target exists and may be touched, and answers true or false with one trace
// line per refusal; the caller chooses the reply. Any thread: holds "User Data" shared for the
// whole call and "VfSys" shared around the file look-ups.
#pragma once
#include <cstdint>
#include <string>

#include "accounts/UserPerms.h"

class CUser;
struct SPathEntry;

// Access modes of GetPath: exactly one, optionally with FA_UNIQUE.
constexpr int FA_READ = 1;
constexpr int FA_WRITE = 2;
constexpr int FA_MKDIR = 8;
constexpr int FA_RMDIR = 16;
constexpr int FA_DELETE = 32;
constexpr int FA_LIST = 64;
constexpr int FA_CHDIR = 128;
constexpr int FA_UNIQUE = 0x100;  // with FA_WRITE: the target must not exist

struct PathResult {
  std::string m_LocalPath;   // backslash form, at most 259 characters
  std::string m_ClientPath;  // as the client sees it ("Visual File System Type")
  std::string m_Name;        // last component; empty for a drive root
  int64_t m_Size = 0;        // FA_READ and FA_DELETE
  int64_t m_Time = 0;        // FA_READ and FA_DELETE, seconds since 1970
};

// path: the command's argument ('/' or '\'); currentDir: the session's client-form directory;
// asRelative: a path beginning with '/' is taken relative to the root (the home path at login).
bool GetPath(const CUser* user, const std::string& path, const std::string& currentDir, int mode, bool asRelative,
             PathResult& result);
// Effective permissions of the user's levels on a local path (for FA_READ, FA_WRITE and
// FA_DELETE the path's directory). perms and clientPath may be null.
bool GetUserPermsOnPath(const CUser* user, const std::string& localPath, UserPerms* perms, std::string* clientPath,
                        int mode);
bool IsPartOfPath(const CUser* user, const SPathEntry& entry, const std::string& localPath, bool recursive);
// The server's own files (account database, settings, logs, ...; see CServerFiles) are refused
// whatever an account's entries grant; with FA_RMDIR so is the folder that holds them or one above
// it. GetPath asks this of every path; a caller that acts on a path GetPath did not see asks it too.
bool IsServerOwnPath(const std::string& localPath, int mode);
// The last component of name against the unwanted (resp. wanted) file patterns of every level
// (platform::MatchWildcardList).
bool IsBannedFile(const CUser* user, const std::string& name);
bool IsDupeException(const CUser* user, const std::string& name);
// Appends ";alias;path" for every mapping shown inside the user's root.
void GetMappedDirs(const CUser* user, std::string& text);
std::string ToLocalPath(const std::string& clientPath);
// A local path as the client sees it: unchanged with "Visual File System Type" 1; with 0, "/" for
// "\", "C:" becomes "/C", without a trailing "/". The first form reads the server's setting; worker
// threads pass the value they were handed.
std::string ToClientPath(const std::string& localPath);
std::string ToClientPath(const std::string& localPath, int visualType);
