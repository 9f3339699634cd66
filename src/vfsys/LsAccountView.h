// What a listing needs of the requesting account, copied once per request under the "User Data"
// lock: names for permission tests, the home path, the mapped directories shown in the home.
#pragma once
#include <string>
#include <utility>
#include <vector>

class CUser;

// Plain value; the account pointer is borrowed from the request, which holds a reference on it.
struct SLsAccountView {
  std::string m_UserName;
  std::string m_ClassName;  // empty when the account has no class
  // "\" when the account has no home (built from a char: g++ 12 misreads the literal, -Wrestrict)
  std::string m_HomePath = std::string(1, '\\');
  std::string m_AliasList;  // ";alias;path" per mapped directory
  const CUser* m_Account = nullptr;

  // Any thread; takes "User Data" shared for the copy.
  static SLsAccountView Read(const CUser* account);
  // The alias list as (alias, path) pairs; a pair missing its path is dropped.
  std::vector<std::pair<std::string, std::string>> Aliases() const;
  // May the account list this directory? Recursion asks before descending, so a recursive listing
  // never shows what a LIST of the sub-directory itself would refuse. No account: no.
  bool MayList(const std::string& localDir) const;
};
