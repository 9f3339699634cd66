// Reads the account through the accounts library only; every call there takes "User Data" itself,
// the outer hold makes the four values one consistent snapshot.
#include "vfsys/LsAccountView.h"

#include "accounts/FileAccessTab.h"
#include "accounts/PathResolver.h"
#include "accounts/User.h"
#include "host/RwLock.h"

SLsAccountView SLsAccountView::Read(const CUser* account) {
  SLsAccountView view;
  view.m_Account = account;
  // A null account returns the defaults: empty names, the "\" home and an empty alias list.
  if (!account) return view;
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  view.m_UserName = account->m_Name;
  if (const CUser* cls = account->ClassLink()) view.m_ClassName = cls->m_Name;
  if (const SPathEntry* home = account->HomeEntry()) view.m_HomePath = home->m_Path;
  GetMappedDirs(account, view.m_AliasList);
  return view;
}

// Example: ";pub;C:\pub;tmp;D:\t" gives ("pub", "C:\pub") and ("tmp", "D:\t"). Parsing stops at a
// position not holding ';' or at a name with no closing ';'; a pair with an empty name or path is
// skipped while parsing goes on.
std::vector<std::pair<std::string, std::string>> SLsAccountView::Aliases() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t pos = 0;
  while (pos < m_AliasList.size() && m_AliasList[pos] == ';') {
    size_t nameEnd = m_AliasList.find(';', pos + 1);
    if (nameEnd == std::string::npos) break;
    size_t pathEnd = m_AliasList.find(';', nameEnd + 1);
    if (pathEnd == std::string::npos) pathEnd = m_AliasList.size();
    std::string name = m_AliasList.substr(pos + 1, nameEnd - pos - 1);
    std::string path = m_AliasList.substr(nameEnd + 1, pathEnd - nameEnd - 1);
    if (!name.empty() && !path.empty()) pairs.emplace_back(std::move(name), std::move(path));
    pos = pathEnd;
  }
  return pairs;
}

bool SLsAccountView::MayList(const std::string& localDir) const {
  if (!m_Account) return false;
  UserPerms perms;
  // True only when the permission lookup succeeds and its list permission is not PERM_DENIED.
  return GetUserPermsOnPath(m_Account, localDir, &perms, nullptr, FA_LIST) && perms.m_List != PERM_DENIED;
}
