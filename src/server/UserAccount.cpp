// Each answer is one query of the account model, which takes the "User Data" lock itself; the
// stored counters are read here under the same lock.
#include "server/UserAccount.h"

#include "accounts/FileLookup.h"
#include "accounts/PathResolver.h"
#include "accounts/User.h"
#include "host/RwLock.h"

CUserAccount::CUserAccount(CUser& user) : m_User(user) { CUser::HoldUser(&m_User); }

CUserAccount::~CUserAccount() { CUser::ReleaseUser(&m_User); }

std::string CUserAccount::Name() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  return m_User.m_Name;
}

std::string CUserAccount::ClassName() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const CUser* userClass = m_User.ClassLink();
  return userClass ? userClass->m_Name : std::string();
}

bool CUserAccount::IsSysadmin() const { return m_User.IsSysadmin(); }

long CUserAccount::TimeLimitMinutes() const { return m_User.GetTimeLimit(); }

long CUserAccount::IdleLimitMinutes() const { return m_User.GetIdleTimeLimit(); }

namespace {

struct SRatio {
  int32_t m_Mode = 0;
  int32_t m_ForEach = 0;  // the download factor
  int32_t m_Put = 0;      // the upload factor
};

SRatio RatioOf(const CUser& user) {
  SRatio ratio;
  int32_t unit = 0;
  ratio.m_Mode = user.GetRatio(ratio.m_ForEach, ratio.m_Put, unit);
  return ratio;
}

}  // namespace

int CUserAccount::RatioMode() const { return RatioOf(m_User).m_Mode; }

ERatioUnit CUserAccount::RatioUnit() const {
  std::optional<bool> inFiles = m_User.IsRatioInFiles();
  if (!inFiles) return ERatioUnit::Undefined;
  return *inFiles ? ERatioUnit::Files : ERatioUnit::Kbytes;
}

long CUserAccount::DownloadRatio() const { return RatioOf(m_User).m_ForEach; }

long CUserAccount::UploadRatio() const { return RatioOf(m_User).m_Put; }

int64_t CUserAccount::UploadedFiles() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  return m_User.m_History.m_UploadFiles;
}

int64_t CUserAccount::DownloadedFiles() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  return m_User.m_History.m_DownloadFiles;
}

int64_t CUserAccount::UploadedKbytes() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  return m_User.m_History.m_UploadKb;
}

int64_t CUserAccount::DownloadedKbytes() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  return m_User.m_History.m_DownloadKb;
}

bool CUserAccount::ResolveInDirectory(const std::string& currentDirLocal, const std::string& fileName,
                                      std::string& localPath) const {
  if (currentDirLocal.empty() || fileName.empty()) return false;
  std::string path = currentDirLocal;
  if (path.back() != '\\') path += '\\';
  path += fileName;
  // FA_READ looks the permissions up on the file's folder, as for any file of that folder.
  if (!GetUserPermsOnPath(&m_User, path, nullptr, nullptr, FA_READ)) return false;
  CFileLookup& files = FileLookup();
  if (files.IsTreeRunning()) {
    std::optional<std::string> disk = files.ToDiskPath(path);
    if (!disk) return false;
    localPath = *disk;
    return true;
  }
  // A link would let a reply show a file that the account's lists do not reach.
  std::string target;
  switch (files.ResolveLink(path, target)) {
    case ELinkResult::NotALink:
      localPath = path;
      return true;
    case ELinkResult::Resolved:
      if (!GetUserPermsOnPath(&m_User, target, nullptr, nullptr, FA_READ)) return false;
      localPath = target;
      return true;
    case ELinkResult::Broken:
      return false;
  }
  return false;
}
