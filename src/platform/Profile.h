// Reads and writes Windows-style INI files ("private profiles"). Sections and keys match without
// regard to letter case but otherwise exactly as written (a key "LK_WARNINGS " keeps its blank); a
// value is the text after the first "=" with surrounding blanks removed. A write replaces the key's
// line in place or appends it (creating the section at the end when missing), keeps every other
// line, and replaces the file through a flushed temporary file and a rename; the file written has
// mode 0600. Thread-safe; paths are Windows form or host paths.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A value longer than bufferSize - 1 characters is cut, as a fixed read buffer did.
std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue,
                             size_t bufferSize = 261);
// Decimal with an optional sign; leading digits only ("12abc" reads 12, "abc" reads 0); a missing
// key yields the default.
int GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                  int defaultValue);
// Refuses (false) a key that is empty, holds "=" or a line break, or begins like a section or a
// comment, and a section holding "]": they would not read back. A value is cut at its first line
// break, so a value can never add lines of its own. Lines before the first section are never keys.
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);
// Writes several keys of one section in order, as WriteProfileString would one by one, but with a
// single replacement of the file. Nothing is written when any key is not writable.
bool WriteProfileStrings(const std::string& file, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values);
// Removes a key; true when the file no longer holds it.
bool DeleteProfileKey(const std::string& file, const std::string& section, const std::string& key);
// Keys of a section in file order, as written.
std::vector<std::string> GetProfileKeys(const std::string& file, const std::string& section);

}  // namespace platform
