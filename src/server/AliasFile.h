// Login-name aliases from ZarnDoziAlias.ini, which lies next to the settings file: section "Alias"
// maps a typed name for good, section "Tmp Alias" once (the key is deleted when used). The last
// temporary alias used is cached, so the same typed name keeps it for 300 seconds. One instance
// for all sessions; main server thread.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

inline constexpr const char* ALIAS_FILE = ".\\ZarnDoziAlias.ini";
// How long a used temporary alias keeps answering for the same typed name.
constexpr uint64_t ALIAS_CACHE_MS = 300 * 1000;
// Alias values are read into a 64-byte buffer: at most 63 characters.
constexpr size_t ALIAS_VALUE_BUFFER = 64;

class CAliasFile {
 public:
  explicit CAliasFile(std::string file = ALIAS_FILE) : m_File(std::move(file)) {}

  // The login name for a typed name: the cached temporary alias (same name, exactly, within
  // ALIAS_CACHE_MS of its last use, which renews it), else a temporary alias (taken and deleted),
  // else a permanent one, else the typed name. A missing or unreadable file gives no alias.
  // nowMs: a monotonic clock in milliseconds.
  std::string Resolve(const std::string& typedName, uint64_t nowMs);

 private:
  std::string m_File;
  bool m_HasCached = false;
  std::string m_CachedName;
  std::string m_CachedAlias;
  uint64_t m_CachedAtMs = 0;
};

// The process-wide instance over ALIAS_FILE.
CAliasFile& TheAliasFile();
