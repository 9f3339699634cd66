// The SITE permission list: one entry per SITE sub-command with the classes allowed to use it and
// its help text, in the order HELP SITE shows them. Kept in section "SITE" of the settings.
#pragma once
#include <string>
#include <vector>

struct SSiteCommandEntry {
  std::string m_Name;
  std::string m_AllowedClasses;  // ";"-separated; an element beginning with "[" admits everybody
  std::string m_HelpText;
};

class CSitePermissions {
 public:
  CSitePermissions();  // the built-in list with its default classes

  // Rebuilds the built-in list, then reads each command's classes from `file`.
  void Load(const std::string& file);
  void Save(const std::string& file) const;

  // Whether an account of class `className` may use sub-command `name`.
  bool IsAllowed(const std::string& name, const std::string& className) const;
  const std::vector<SSiteCommandEntry>& Entries() const { return m_Entries; }
  SSiteCommandEntry* Find(const std::string& name);

 private:
  std::vector<SSiteCommandEntry> m_Entries;
};
