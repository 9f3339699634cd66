// The account of a session over its record in the account database: what the control channel asks
// of an account, answered along the record's chain. Holds the record from construction to
// destruction, so a record deleted meanwhile lives until the session lets go. Main server thread.
#pragma once
#include "server/SessionAccount.h"

class CUserAccount final : public ISessionAccount {
 public:
  explicit CUserAccount(CUser& user);  // HoldUser
  ~CUserAccount() override;            // ReleaseUser
  CUserAccount(const CUserAccount&) = delete;
  CUserAccount& operator=(const CUserAccount&) = delete;

  CUser* User() const override { return &m_User; }
  std::string Name() const override;
  std::string ClassName() const override;
  bool IsSysadmin() const override;
  long TimeLimitMinutes() const override;
  long IdleLimitMinutes() const override;
  int RatioMode() const override;
  ERatioUnit RatioUnit() const override;
  long DownloadRatio() const override;
  long UploadRatio() const override;
  int64_t UploadedFiles() const override;
  int64_t DownloadedFiles() const override;
  int64_t UploadedKbytes() const override;
  int64_t DownloadedKbytes() const override;
  // The file is covered when the record's path lists reach its folder (no permission is demanded,
  // so a hidden message file is found too); a link in its place must lead somewhere they reach.
  bool ResolveInDirectory(const std::string& currentDirLocal, const std::string& fileName,
                          std::string& localPath) const override;

 private:
  CUser& m_User;
};
