// Reads through the platform's profile functions, which notice when the operator edits the file.
#include "server/AliasFile.h"

#include "platform/Profile.h"

// A cache hit needs exactly the same typed name within ALIAS_CACHE_MS of the last use, and each
// hit restarts that window, so a name that logs in again every few minutes keeps its temporary
// alias for as long as it keeps coming back.
std::string CAliasFile::Resolve(const std::string& typedName, uint64_t nowMs) {
  if (m_HasCached && typedName == m_CachedName && nowMs - m_CachedAtMs < ALIAS_CACHE_MS) {
    m_CachedAtMs = nowMs;
    return m_CachedAlias;
  }
  std::string alias = platform::GetProfileString(m_File, "Tmp Alias", typedName, "", ALIAS_VALUE_BUFFER);
  if (!alias.empty()) {
    m_HasCached = true;
    m_CachedName = typedName;
    m_CachedAlias = alias;
    m_CachedAtMs = nowMs;
    // The key is deleted on first use, so from then on this alias is reachable only through the
    // cache.
    platform::DeleteProfileKey(m_File, "Tmp Alias", typedName);
    return alias;
  }
  alias = platform::GetProfileString(m_File, "Alias", typedName, "", ALIAS_VALUE_BUFFER);
  return alias.empty() ? typedName : alias;
}

CAliasFile& TheAliasFile() {
  static CAliasFile aliases;
  return aliases;
}
