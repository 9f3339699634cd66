// The one door through which account code asks the file tree about paths: does a local path
// exist and with which attributes, may this account touch the found node, what does a shortcut
// component point to, and how disk and virtual paths translate. While no virtual file system
// runs, the installed look-up is the disk pass-through (DiskLookup); the tree installs its own
// when it starts, and the callers never change.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class CUser;

// Access numbers of the node test: 1 read, 2 write, 4 execute, 5 read and execute, 8 any.
constexpr int VF_READ = 1;
constexpr int VF_WRITE = 2;
constexpr int VF_EXECUTE = 4;
constexpr int VF_ANY = 8;

struct SFoundFile {
  // FILE_ATTRIBUTE_* bits; FILE_ATTRIBUTE_READONLY may be missing: no check of a path needs it,
  // and the disk look-up spares the write-access probe it would cost.
  uint32_t m_Attributes = 0;
  int64_t m_Size = 0;
  int64_t m_Time = 0;         // seconds since 1970
  const void* m_Node = nullptr;  // the tree's node; none on the plain disk
};

enum class ELinkResult {
  NotALink,  // a plain component (also a shortcut file that cannot be resolved)
  Resolved,  // target holds the Windows-form target path
  Broken,    // a shortcut whose target cannot be named or is no proper path: the path must not be used
};

class CFileLookup {
 public:
  virtual ~CFileLookup() = default;

  virtual bool IsTreeRunning() const = 0;
  // False when the local path does not exist. The caller holds "VfSys" shared around this call
  // and the access tests on its result.
  virtual bool Find(const std::string& localPath, SFoundFile& found) = 0;
  // CvfNode::HasAccess for the found node; granted when there is no node.
  virtual bool HasAccess(const CUser& user, const SFoundFile& found, int access) = 0;
  // One path (a prefix of a longer path whose earlier components are no links): a ".lnk" shortcut
  // file or a host symbolic link is resolved to its target. diskPath, when given, receives the
  // path with each existing component spelt as the entry the file operations open.
  virtual ELinkResult ResolveLink(const std::string& localPath, std::string& target,
                                  std::string* diskPath = nullptr) = 0;
  // The common path in one look: true when every component exists as the disk spells it (the last
  // may be missing in any spelling) and none is a symbolic link. Then `exists` tells whether the
  // last component exists and `found` holds what Find gives for it. False when this look-up cannot
  // tell; the caller then asks about each component.
  virtual bool LookAtPlainPath(const std::string& localPath, SFoundFile& found, bool& exists) {
    (void)localPath, (void)found, (void)exists;
    return false;
  }
  // For two paths equal but for letter case: true when both name the same entry (or neither
  // exists), so that a path entry never lends its rights to a folder that merely shares its
  // spelling.
  virtual bool IsSameEntry(const std::string& a, const std::string& b) = 0;
  // Disk path -> virtual path, and back; nothing when the tree does not know the path.
  virtual std::optional<std::string> ToVirtualPath(const std::string& diskPath) = 0;
  virtual std::optional<std::string> ToDiskPath(const std::string& virtualPath) = 0;
};

// The installed look-up; the disk pass-through when none is installed. The pointer is borrowed:
// the installer keeps the object alive until it installs nullptr again.
CFileLookup& FileLookup();
void SetFileLookup(CFileLookup* lookup);
