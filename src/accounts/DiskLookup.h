// The file look-up while no virtual file system runs: every question goes straight to the disk
// through the platform layer; the node test grants everything, and no tree knows any path.
// Stateless, any thread.
#pragma once
#include "accounts/FileLookup.h"

class CDiskLookup : public CFileLookup {
 public:
  // Shortcut files larger than this are not read: a real one is a few kilobytes.
  static constexpr uint64_t MAX_SHORTCUT_BYTES = 65536;

  bool IsTreeRunning() const override { return false; }
  bool Find(const std::string& localPath, SFoundFile& found) override;
  bool HasAccess(const CUser&, const SFoundFile&, int) override { return true; }
  ELinkResult ResolveLink(const std::string& localPath, std::string& target,
                          std::string* diskPath = nullptr) override;
  bool LookAtPlainPath(const std::string& localPath, SFoundFile& found, bool& exists) override;
  bool IsSameEntry(const std::string& a, const std::string& b) override;
  std::optional<std::string> ToVirtualPath(const std::string&) override { return std::nullopt; }
  std::optional<std::string> ToDiskPath(const std::string&) override { return std::nullopt; }

  // The bytes of a shortcut file, read from the descriptor the walk opened; false when it is no
  // regular file or is larger than MAX_SHORTCUT_BYTES.
  static bool ReadShortcutFile(const std::string& localPath, std::string& bytes);
  // A shortcut's target is used like a path a client sent: an absolute path on a known drive
  // ("X:\..."), at most 259 characters, without control bytes (0x00-0x1F, 0x7F) or "/".
  static bool IsProperTarget(const std::string& target);
};
