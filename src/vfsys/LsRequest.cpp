// The account reference is paired with the request's life so that no path (posted, refused,
// delivered, dropped because the session left) can forget to give it back.
#include "vfsys/LsRequest.h"

#include <utility>

#include "accounts/User.h"
#include "host/Options.h"

// Each nonzero integer option becomes true. The copy is made once, so a later change to the
// options does not reach this request.
SLsSettings SLsSettings::From(const COptions& options) {
  SLsSettings settings;
  settings.m_VisualFileSystemType = options.m_VisualFileSystemType;
  settings.m_ShowLinksAsFiles = options.m_ShowLinksAsFiles != 0;
  settings.m_ServerName = options.m_ServerName;
  settings.m_LsThreadPriority = options.m_LsThreadPriority;
  settings.m_DisableIndex = options.m_DisableIndex != 0;
  settings.m_DisableVisualFileDlCounter = options.m_DisableVisualFileDlCounter != 0;
  return settings;
}

// A null account leaves m_Account null; PostRequest refuses such a request.
LsRequest::LsRequest(uint32_t userHandle, std::string requestText, CUser* account, bool asciiType)
    : m_UserHandle(userHandle), m_RequestText(std::move(requestText)), m_LineEnd(LineEndFor(asciiType)) {
  AttachAccount(account);
}

LsRequest::~LsRequest() { ReleaseAccount(); }

// The source's account pointer is nulled, so exactly one object gives the reference back and the
// moved-from destructor releases nothing.
LsRequest::LsRequest(LsRequest&& other) noexcept
    : m_UserHandle(other.m_UserHandle),
      m_RequestText(std::move(other.m_RequestText)),
      m_ClientDirectory(std::move(other.m_ClientDirectory)),
      m_LineEnd(std::move(other.m_LineEnd)),
      m_Settings(std::move(other.m_Settings)),
      m_DoneQueue(other.m_DoneQueue),
      m_Result(std::move(other.m_Result)),
      m_Account(std::exchange(other.m_Account, nullptr)) {}

LsRequest& LsRequest::operator=(LsRequest&& other) noexcept {
  if (this == &other) return *this;
  // This object's own reference goes first, because the source's pointer overwrites it. The
  // self-move check keeps an object from releasing the reference it still needs.
  ReleaseAccount();
  m_UserHandle = other.m_UserHandle;
  m_RequestText = std::move(other.m_RequestText);
  m_ClientDirectory = std::move(other.m_ClientDirectory);
  m_LineEnd = std::move(other.m_LineEnd);
  m_Settings = std::move(other.m_Settings);
  m_DoneQueue = other.m_DoneQueue;
  m_Result = std::move(other.m_Result);
  m_Account = std::exchange(other.m_Account, nullptr);
  return *this;
}

// Hold is taken before the release, so attaching the account already held never drops its count to
// zero in between.
void LsRequest::AttachAccount(CUser* account) {
  if (account) CUser::HoldUser(account);
  ReleaseAccount();
  m_Account = account;
}

void LsRequest::ReleaseAccount() {
  if (m_Account) CUser::ReleaseUser(std::exchange(m_Account, nullptr));
}

std::string LsRequest::MakeRequestText(const std::string& options, const std::string& localPath,
                                       const std::string& pattern) {
  // Options "-l", path "C:/pub" and pattern "*.txt" give "-l C:\pub\*.txt"; an empty pattern gives
  // "-l C:\pub". Slashes in the options word are turned into backslashes as well.
  std::string text = options + " " + localPath + (pattern.empty() ? "" : "\\") + pattern;
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}
