// The SITE permission list and its section of the settings.
#include "host/SitePermissions.h"

#include "host/Text.h"
#include "platform/Profile.h"

namespace {

// Default entries, in the order HELP SITE lists them: name, default classes, then help text with
// the usage line, CRLF and a description. "[all]" begins with "[", so IsAllowed admits every
// non-empty class for MSG, CHAT and PASS.
const SSiteCommandEntry kBuiltIn[] = {
    {"MSG", "[all]", "MSG <any message>\r\nSends a message to the console"},
    {"CHOWN", "Sysadmin", "CHOWN <user name> <file or pattern\r\nChanges the owner of a file/files"},
    {"CHMOD", "Sysadmin", "CHMOD <octal mode> <file or pattern>\r\nChanges the permissions of a file/files"},
    {"CHGRP", "Sysadmin", "CHGRP <class> <pattern or file>\r\nChanges the group (class) of a file/files"},
    {"WHO", "Sysadmin;User", "WHO\r\nLists the users online"},
    {"MSGU", "Sysadmin;User", "MSGU <user handle> <any message>\r\nSends a message to a user"},
    {"SHUTDOWN", "Sysadmin", "SHUTDOWN\r\nShuts the system down"},
    {"DISABLE", "Sysadmin", "DISABLE <USER | GROUP | CLASS> <account name>\r\nDisables an account"},
    {"ENABLE", "Sysadmin", "ENABLE <USER | GROUP | CLASS> <account name>\r\nEnbles an account"},
    {"KICK", "Sysadmin", "KICK <user handle>\r\nThrow a user off"},
    {"CLOSE", "Sysadmin", "CLOSE\r\nClose the system for everyone but system operators"},
    {"OPEN", "Sysadmin", "OPEN\r\nOpen the system for general access"},
    {"ANON", "Sysadmin", "ANON <ALLOW | DENY>\r\nAllow or deny anonymous access"},
    {"SHOW", "Sysadmin", "SHOW\r\nTries to show the server console when running as a NT service"},
    {"CHAT", "[all]", "CHAT <MODE=ON|OFF PROTOCOL=ASYNC REPLYCODE=nnn>\r\nTurns on async chat mode for the session"},
    {"PASS", "[all]", "PASS <new password>\r\nChange the password for the user"},
};

}  // namespace

// Copies the built-in list, so IsAllowed and Save work before any Load.
CSitePermissions::CSitePermissions() : m_Entries(std::begin(kBuiltIn), std::end(kBuiltIn)) {}

void CSitePermissions::Load(const std::string& file) {
  // Reassigning first discards earlier edits and restores every help text, so a Load never mixes
  // in values from a previous file.
  m_Entries.assign(std::begin(kBuiltIn), std::end(kBuiltIn));
  // Each command's current default is passed as the fallback. Only built-in names are looked up,
  // so other keys in the section are never read.
  for (SSiteCommandEntry& entry : m_Entries)
    entry.m_AllowedClasses = platform::GetProfileString(file, "SITE", entry.m_Name, entry.m_AllowedClasses);
}

void CSitePermissions::Save(const std::string& file) const {
  // Only name and classes are written, in list order; help texts are never saved.
  std::vector<std::pair<std::string, std::string>> values;
  for (const SSiteCommandEntry& entry : m_Entries) values.emplace_back(entry.m_Name, entry.m_AllowedClasses);
  platform::WriteProfileStrings(file, "SITE", values);
}

// Case-insensitive linear search that returns the first match, or null when no name matches. Edits
// through the pointer change what IsAllowed and Save see.
SSiteCommandEntry* CSitePermissions::Find(const std::string& name) {
  for (SSiteCommandEntry& entry : m_Entries)
    if (EqualNoCase(entry.m_Name, name)) return &entry;
  return nullptr;
}

bool CSitePermissions::IsAllowed(const std::string& name, const std::string& className) const {
  // An empty class is refused before any lookup, even for "[all]" commands.
  if (className.empty()) return false;
  // Find only reads; the cast lets this const method reuse it.
  const SSiteCommandEntry* entry = const_cast<CSitePermissions*>(this)->Find(name);
  if (!entry) return false;
  // The first element that admits wins; an empty element ends the list like its end does.
  const std::string& list = entry->m_AllowedClasses;
  size_t start = 0;
  // Using <= lets a trailing empty element be examined. "Sysadmin;User" with "user": "Sysadmin"
  // fails, start becomes 9, "User" matches. With "Sysadmin;", start reaches 9 == size, the element
  // is empty, and the result is false.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string element = list.substr(start, end - start);
    if (element.empty()) return false;
    // Elements are not trimmed, so " User" never matches "User". Any element starting with "["
    // admits everyone, whatever follows the bracket.
    if (element[0] == '[' || EqualNoCase(element, className)) return true;
    start = end + 1;
  }
  // Reached when the last element was non-empty and matched nothing.
  return false;
}
