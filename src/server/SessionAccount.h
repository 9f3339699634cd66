// The account bound to a session, as the control channel asks about it: the seam between sessions
// and the account model. The login code binds an implementation over its account record at USER
// (CCntrSock::BindAccount) and the session releases it when it ends; a session without one answers
// every account question as "no account".
#pragma once
#include <cstdint>
#include <string>

class CUser;

// Ratio unit of an account along its chain, as IsRatioInFiles answers.
enum class ERatioUnit { Files, Kbytes, Undefined };

class ISessionAccount {
 public:
  virtual ~ISessionAccount() = default;  // releases the hold on the account

  // The account record itself, for the commands that resolve paths (GetPath) and count transfers;
  // it stays valid while the account is bound. Null for an account that has no record (tests).
  virtual CUser* User() const { return nullptr; }

  virtual std::string Name() const = 0;
  virtual std::string ClassName() const = 0;  // empty when the account has none
  virtual bool IsSysadmin() const = 0;        // in the class "Sysadmin"
  virtual long TimeLimitMinutes() const = 0;  // 0: none
  virtual long IdleLimitMinutes() const = 0;

  // Ratios: mode 0 no restrictions, 1 counted for the session only, 2 counted on the account.
  virtual int RatioMode() const = 0;
  virtual ERatioUnit RatioUnit() const = 0;
  virtual long DownloadRatio() const = 0;
  virtual long UploadRatio() const = 0;
  // The account's stored counters.
  virtual int64_t UploadedFiles() const = 0;
  virtual int64_t DownloadedFiles() const = 0;
  virtual int64_t UploadedKbytes() const = 0;
  virtual int64_t DownloadedKbytes() const = 0;

  // Resolves `fileName` in the session's current directory (local form) through the account's
  // path list, without a permission demand; false when it cannot be resolved.
  virtual bool ResolveInDirectory(const std::string& currentDirLocal, const std::string& fileName,
                                  std::string& localPath) const = 0;
};
