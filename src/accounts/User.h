// The account database: records of four kinds (users, groups, classes, default sets) in four
// lists sorted by name, the links that resolve a user's effective settings (user -> group ->
// class -> first default set), the queries and counters that login and transfers call, and the
// in-use count that defers freeing a deleted record to its last holder.
// Every function takes the "User Data" lock itself: shared for look-ups, exclusive for changes
// (the lock is re-entrant, so callers may hold it around several calls). Records are created
// and freed only on the main server thread; `HoldUser`/`ReleaseUser` may run on any thread.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounts/FileAccessTab.h"

constexpr int32_t KIND_USER = 0;
constexpr int32_t KIND_GROUP = 1;
constexpr int32_t KIND_CLASS = 2;
constexpr int32_t KIND_DEFAULT = 3;
constexpr int KIND_COUNT = 4;

// Login permission values.
constexpr int32_t LOGIN_ALLOWED = 0;
constexpr int32_t LOGIN_DENIED = 1;
constexpr int32_t LOGIN_UNDEFINED = 2;

// Ratio modes and units.
constexpr int32_t RATIO_NONE = 0;
constexpr int32_t RATIO_SESSION = 1;
constexpr int32_t RATIO_NORMAL = 2;
constexpr int32_t RATIO_UNDEFINED = 3;
constexpr int32_t RATIO_UNIT_FILES = 0;
constexpr int32_t RATIO_UNIT_BYTES = 1;

// Password types: how the stored password is compared with the one a client gives.
constexpr int32_t PASSWORD_PLAIN = 0;  // the text itself, without regard to case
constexpr int32_t PASSWORD_CRYPT = 1;  // a 13-character DES crypt result
constexpr int32_t PASSWORD_HASH = 2;   // a salted slow hash (CPasswordHash), compared exactly

// A group or class name beginning with a space inherits; this is its stored text.
inline constexpr const char* USE_DEFAULT_NAME = " [use default]";

constexpr int STAT_SLOTS = 43;
constexpr int STAT_MONTH_BASE = 30;
constexpr int STAT_SCRATCH_SLOT = 42;
constexpr int STAT_DOWNLOAD = 0;
constexpr int STAT_UPLOAD = 1;

enum class ELoginClass { Anonymous, Administrator, Normal };

struct SSecurityPage {
  std::string m_Password;
  std::string m_ClassName = USE_DEFAULT_NAME;
  std::string m_GroupName = USE_DEFAULT_NAME;
  int32_t m_PasswordDisabled = 0;
  int32_t m_EmailPassword = 0;
  int32_t m_RatioMode = RATIO_UNDEFINED;
  int32_t m_ValidateEmail = 0;
  int32_t m_RatioForEach = 1;
  int32_t m_RatioPut = 1;
  int32_t m_RatioUnit = RATIO_UNIT_FILES;
  int32_t m_PasswordType = PASSWORD_PLAIN;
};

struct SHistoryPage {
  int32_t m_DownloadFailed = 0;
  int32_t m_DownloadKb = 0;
  int32_t m_FailedSequence = 0;
  int32_t m_FailedTotal = 0;
  int32_t m_FailLimitSequence = 0;
  int32_t m_Logins = 0;
  std::string m_Summary;
  int32_t m_UploadFailed = 0;
  int32_t m_UploadKb = 0;
  int32_t m_UploadFiles = 0;
  int32_t m_FailLimitTotal = 0;
  int32_t m_DownloadFiles = 0;
  int32_t m_Spare = 0;  // no function; stored and read back
  int32_t m_MaxIdleMinutes = 0;
  int32_t m_MaxLoginsAccount = 0;
  int32_t m_MaxLoginsIp = 0;
  int32_t m_TimeLimitMinutes = 0;
};

struct SGreetingPage {
  int32_t m_DeleteWhenSent = 0;
  std::string m_Greeting;
};

struct SPersonalPage {
  std::string m_Caption = "Real Name";
  std::string m_Memo;
  std::string m_RealName;
};

struct SAccessListPage {
  std::string m_AllowMasks;
  std::string m_DenyMasks;
  int32_t m_Absolute = 0;
};

struct SBannedFilesPage {
  int32_t m_DenyDupes = 0;
  std::string m_UnwantedFiles;
  std::string m_WantedFiles;
};

class CUser {
 public:
  // A new record: uncommitted, created now, every setting undefined, the new-record path list.
  CUser(const std::string& name, int32_t kind);
  CUser(const CUser&) = delete;
  CUser& operator=(const CUser&) = delete;

  static const char* KindLabel(int32_t kind);  // "User", "Group", "Class", "Default"

  // ---- The database ----
  // Refuses a name that exists in that kind (uncommitted ones included). With copyFrom (a record
  // of the same kind), every setting page is copied; the counters of its History page start at
  // 0, and name, protection, times and statistics are the new record's own.
  static CUser* CreateUser(const std::string& name, int32_t kind, const std::string* copyFrom = nullptr);
  static CUser* FindUser(const std::string& name, int32_t kind, bool includeUncommitted = false);
  // Unlinks the record; frees it now, or at its last release while it is held.
  static bool DeleteUser(const std::string& name, int32_t kind);
  // Users only; false when a user of the new name exists.
  bool RenameUser(const std::string& newName);
  static void HoldUser(CUser* user);
  static void ReleaseUser(CUser* user);
  void ResolveLinks();
  static void ResolveAll();
  // The records of one kind in list order (a snapshot of the pointers).
  static std::vector<CUser*> Records(int32_t kind);
  static CUser* FirstDefault();
  // Frees every record (shutdown, and a load that starts over); held ones live on until released.
  static void FreeAll();

  // The account database file in the working directory (VezOvazor.dat). Load is called once at
  // start-up: false means an unknown format or an unusable file, and start-up ends. Both are
  // CUserDbFile's (defined with it), so the records do not depend on the file format.
  static bool Load();
  static bool Save();

  // ---- Per-user queries ----
  ELoginClass LoginClass() const;
  bool IsLoginPermitted() const;
  bool IsSysadmin() const;
  bool IsPasswordRequired() const { return m_Security.m_PasswordDisabled == 0; }
  bool IsEmailPassword() const { return m_Security.m_EmailPassword != 0; }
  // With a validated e-mail password ending in '@', the client's host text is appended to text.
  // An account that requires a password never matches an empty stored one. Slow for a hashed
  // password (type 2): the control channel checks those on its worker (PasswordHashToCheck).
  bool CheckPassword(std::string& text, const std::string& clientHost) const;
  // The stored hash when CheckPassword would compare with a hashed password (type 2, required,
  // not an e-mail account, not empty); otherwise nothing and CheckPassword is quick.
  std::optional<std::string> PasswordHashToCheck() const;
  bool IsBelowLoginLimit() const;
  int32_t GetMaxLoginsPerIp() const;
  int32_t GetIdleTimeLimit() const;
  int32_t GetTimeLimit() const;
  int32_t GetFailLimitSequence() const;
  int32_t GetFailLimitTotal() const;
  int32_t GetFailedSequence() const;
  int32_t GetFailedTotal() const;
  int32_t GetRatioMode() const;
  // Nothing when no level defines a ratio mode (callers treat that as no ratio).
  std::optional<bool> IsRatioInFiles() const;
  // Returns the mode; forEach (download factor), put (upload factor) and unit of the first level
  // with a defined mode, or 0, 0, -1 and mode 0.
  int32_t GetRatio(int32_t& forEach, int32_t& put, int32_t& unit) const;
  bool DenyDupeUploads() const;
  std::string GetHomePath() const;
  // Greetings of default, class, group and user, each ended by CR LF; one marked
  // delete-when-sent is emptied once taken.
  std::string GetGreetings();

  // ---- Counters (every existing level counts) ----
  void RegisterLogin(std::time_t now = std::time(nullptr));
  void RegisterFailedLogin();
  void ResetFailedSequence();
  void CountDownload(std::time_t now = std::time(nullptr));
  void CountUpload(std::time_t now = std::time(nullptr));
  void AddDownloadBytes(uint64_t bytes, std::time_t now = std::time(nullptr));
  void AddUploadBytes(uint64_t bytes, std::time_t now = std::time(nullptr));
  void CountFailedDownload();
  void CountFailedUpload();
  void SetLoginPermission(int32_t value);

  // Day 31 has no slot of its own: it is counted in slot 29 together with day 30, so the count
  // stays among the days (slot 30 is January's) and is never lost. Returns (day slot, month slot).
  static std::pair<int, int> StatSlots(const std::tm& local);

  // The resolution chain: self, then group, class and first default set as they exist for this
  // kind (a group has no group level, a class only itself and the default set). At most 4.
  int Levels(const CUser* out[4]) const;
  // A History value along the chain: the first level's that `isSet` accepts, and the last level's.
  struct SChainValue {
    std::optional<int32_t> m_First;
    int32_t m_Last = 0;
  };
  SChainValue HistoryAlongChain(int32_t SHistoryPage::*field, bool (*isSet)(int32_t)) const;
  int Levels(CUser* out[4]);
  CUser* GroupLink() const { return m_GroupLink; }
  CUser* ClassLink() const { return m_ClassLink; }
  CUser* DefaultLink() const { return m_DefaultLink; }
  const SPathEntry* HomeEntry() const { return m_HomeEntry; }
  const SPathEntry* RootEntry() const { return m_RootEntry; }
  int InUseCount() const;
  bool IsUncommitted() const { return m_Uncommitted; }
  void Commit() { m_Uncommitted = false; }

  // ---- The record ----
  std::string m_Name;
  int32_t m_Kind = KIND_USER;
  int32_t m_LoginPermission = LOGIN_UNDEFINED;
  int32_t m_Protected = 0;
  int32_t m_Created = 0;
  int32_t m_FirstLogin = 0;
  int32_t m_LastLogin = 0;
  uint32_t m_StatFiles[STAT_SLOTS][2] = {};  // [slot][STAT_DOWNLOAD / STAT_UPLOAD]
  uint32_t m_StatKb[STAT_SLOTS][2] = {};
  SSecurityPage m_Security;
  SGreetingPage m_Greeting;
  SHistoryPage m_History;
  SPersonalPage m_Personal;
  SAccessListPage m_Access;
  SBannedFilesPage m_Banned;
  CFileAccessTab m_Paths;

 private:
  void CopySettingsFrom(const CUser& other);
  using StatTable = uint32_t[STAT_SLOTS][2];
  // Adds `amount` to one history counter and to the day's and the month's slot of one statistics
  // table, on this record and every level above it.
  void AddToLevels(int32_t SHistoryPage::*counter, StatTable CUser::*stats, int column, uint64_t amount,
                   std::time_t now);
  void AddKb(bool upload, uint64_t bytes, std::time_t now);

  bool m_Uncommitted = true;
  mutable std::mutex m_InUseLock;
  int m_InUse = 0;
  bool m_Deleted = false;
  CUser* m_GroupLink = nullptr;
  CUser* m_ClassLink = nullptr;
  CUser* m_DefaultLink = nullptr;
  const SPathEntry* m_HomeEntry = nullptr;
  const SPathEntry* m_RootEntry = nullptr;
};
