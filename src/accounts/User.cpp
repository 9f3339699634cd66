// Records live in four name-sorted lists owned here; a deleted record that is still held moves to
// a side list and is freed by its last ReleaseUser. Links between records are raw pointers that
// ResolveLinks renews, so every change that could leave one dangling (deleting a group, class or
// default set) resolves the records again before returning.
#include "accounts/User.h"

#include <crypt.h>

#include <algorithm>
#include <cstring>

#include "accounts/PasswordHash.h"
#include "host/Text.h"
#include "host/Log.h"
#include "host/Options.h"
#include "host/RwLock.h"
#include "platform/Clock.h"

namespace {

// One list per kind, indexed by kind, each kept sorted by case-insensitive name through the
// insertion points chosen in CreateUser and RenameUser.
std::vector<std::unique_ptr<CUser>> g_Lists[KIND_COUNT];
// Deleted while held; freed when the in-use count reaches 0.
std::vector<std::unique_ptr<CUser>> g_Released;

// The range check is what keeps kind within g_Lists and the labels table wherever a kind arrives
// from outside.
bool IsValidKind(int32_t kind) { return kind >= KIND_USER && kind <= KIND_DEFAULT; }

// Counters are int32 in the account database and wrap instead of stopping, so the file always
// holds the low 32 bits of the true count; unsigned arithmetic keeps the wrap defined.
void AddTo(int32_t& counter, uint64_t n) {
  // Only the low 32 bits of n are added; for example a counter at 2147483647 plus 1 becomes
  // -2147483648.
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

// Times are kept as int32 seconds, matching the account database.
int32_t NowSeconds(std::time_t now) { return static_cast<int32_t>(now); }

}  // namespace

CUser::CUser(const std::string& name, int32_t kind)
    : m_Name(name), m_Kind(kind), m_Created(NowSeconds(std::time(nullptr))) {
  m_Paths.SetNewRecordList();
}

const char* CUser::KindLabel(int32_t kind) {
  static const char* const labels[KIND_COUNT] = {"User", "Group", "Class", "Default"};
  return IsValidKind(kind) ? labels[kind] : "";
}

// ---- The database ----

CUser* CUser::CreateUser(const std::string& name, int32_t kind, const std::string* copyFrom) {
  // An empty name would read back as the end of the database file.
  if (!IsValidKind(kind) || name.empty()) return nullptr;
  // Held exclusively across both the duplicate check and the insertion, so two creators of one
  // name cannot both insert.
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  // Uncommitted records count too: a name taken by a record not yet resolved is refused.
  if (FindUser(name, kind, true)) {
    Log(LC_DEBUG, "CreateUser(): Can't create an exiting user.");
    return nullptr;
  }
  auto record = std::make_unique<CUser>(name, kind);
  if (copyFrom) {
    // The source must be of the same kind; when it is missing the new record keeps its initial
    // settings.
    const CUser* source = FindUser(*copyFrom, kind, true);
    if (source) record->CopySettingsFrom(*source);
  }
  CUser* raw = record.get();
  auto& list = g_Lists[kind];
  // Inserted before the first name that compares equal or greater: with "ann" and "carl" listed,
  // "Bob" goes between them.
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const auto& r) { return CompareNoCase(r->m_Name, name) >= 0; });
  list.insert(at, std::move(record));
  return raw;
}

// Name, kind, creation time, statistics tables and links are not copied; the history page's limits
// are copied while its usage counters start at 0.
void CUser::CopySettingsFrom(const CUser& other) {
  m_LoginPermission = other.m_LoginPermission;
  m_Security = other.m_Security;
  m_Greeting = other.m_Greeting;
  SHistoryPage history = other.m_History;
  history.m_DownloadFailed = history.m_DownloadKb = history.m_FailedSequence = history.m_FailedTotal = 0;
  history.m_Logins = history.m_UploadFailed = history.m_UploadKb = history.m_UploadFiles = 0;
  history.m_DownloadFiles = 0;
  m_History = history;
  m_Personal = other.m_Personal;
  m_Access = other.m_Access;
  m_Banned = other.m_Banned;
  m_Paths = other.m_Paths;
}

// Linear, case-insensitive scan; records not yet resolved are skipped unless includeUncommitted.
CUser* CUser::FindUser(const std::string& name, int32_t kind, bool includeUncommitted) {
  if (!IsValidKind(kind)) return nullptr;
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  for (const auto& r : g_Lists[kind]) {
    if (r->m_Uncommitted && !includeUncommitted) continue;
    if (EqualNoCase(r->m_Name, name)) return r.get();
  }
  return nullptr;
}

bool CUser::DeleteUser(const std::string& name, int32_t kind) {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  if (!IsValidKind(kind)) {
    Logf(LC_WARNING, "Failed to delete user %s.", name.c_str());
    return false;
  }
  auto& list = g_Lists[kind];
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return EqualNoCase(r->m_Name, name); });
  if (it == list.end()) {
    Logf(LC_WARNING, "Failed to delete user %s.", name.c_str());
    return false;
  }
  // The record leaves the list now; when nobody holds it, it is freed only when record goes out of
  // scope at return, after ResolveAll has renewed the links.
  std::unique_ptr<CUser> record = std::move(*it);
  list.erase(it);
  // The deletion is logged even when the record is still held and its freeing is put off.
  Logf(LC_SYSTEM, "%s %s. is deleted", KindLabel(kind), record->m_Name.c_str());
  {
    // m_InUse is read and m_Deleted set under the record's own mutex, so a ReleaseUser running at
    // the same time sees both consistently.
    std::lock_guard<std::mutex> guard(record->m_InUseLock);
    if (record->m_InUse > 0) {
      record->m_Deleted = true;
      g_Released.push_back(std::move(record));
    }
  }
  // Users link to groups, classes and default sets: renew the links before anyone follows one
  // to the freed record.
  if (kind != KIND_USER) ResolveAll();
  return true;
}

bool CUser::RenameUser(const std::string& newName) {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  // Only users can be renamed, and a name already in use is refused; a change of letter case only
  // is refused too, because the record finds itself.
  if (m_Kind != KIND_USER || FindUser(newName, KIND_USER, true)) return false;
  auto& list = g_Lists[KIND_USER];
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == this; });
  m_Name = newName;
  // The list stays sorted: the record moves to the place of its new name.
  if (it != list.end()) {
    std::unique_ptr<CUser> self = std::move(*it);
    list.erase(it);
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const auto& r) { return CompareNoCase(r->m_Name, newName) >= 0; });
    list.insert(at, std::move(self));
  }
  // Only the renamed record's own links are renewed, since no other record links to a user.
  ResolveLinks();
  return true;
}

// Each hold must be matched by one ReleaseUser; a null user is ignored.
void CUser::HoldUser(CUser* user) {
  if (!user) return;
  std::lock_guard<std::mutex> guard(user->m_InUseLock);
  ++user->m_InUse;
}

void CUser::ReleaseUser(CUser* user) {
  if (!user) return;
  bool free = false;
  {
    std::lock_guard<std::mutex> guard(user->m_InUseLock);
    // The count never goes below 0, so an extra release is harmless.
    if (user->m_InUse > 0) --user->m_InUse;
    free = user->m_InUse == 0 && user->m_Deleted;
  }
  // A record that is not deleted stays in its list whatever its count; only a deleted one with no
  // holders is freed.
  if (!free) return;
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  auto it = std::find_if(g_Released.begin(), g_Released.end(), [&](const auto& r) { return r.get() == user; });
  // Erasing the owning pointer destroys the record, so the caller must not touch user after this
  // call.
  if (it != g_Released.end()) g_Released.erase(it);
}

int CUser::InUseCount() const {
  std::lock_guard<std::mutex> guard(m_InUseLock);
  return m_InUse;
}

// A copy of the pointers at this moment; a record deleted afterwards and not held may be freed.
std::vector<CUser*> CUser::Records(int32_t kind) {
  std::vector<CUser*> out;
  if (!IsValidKind(kind)) return out;
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  for (const auto& r : g_Lists[kind]) out.push_back(r.get());
  return out;
}

// The first default set in name order; ResolveLinks links every record to it.
CUser* CUser::FirstDefault() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  return g_Lists[KIND_DEFAULT].empty() ? nullptr : g_Lists[KIND_DEFAULT].front().get();
}

void CUser::FreeAll() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  for (auto& list : g_Lists) {
    for (auto& r : list) {
      std::lock_guard<std::mutex> guard(r->m_InUseLock);
      // Unheld records are destroyed by list.clear(); held ones move to g_Released and are freed
      // by their last ReleaseUser.
      if (r->m_InUse > 0) {
        r->m_Deleted = true;
        // Its links would point into freed records; a held record keeps only itself.
        r->m_GroupLink = r->m_ClassLink = r->m_DefaultLink = nullptr;
        r->m_HomeEntry = r->m_RootEntry = nullptr;
        g_Released.push_back(std::move(r));
      }
    }
    list.clear();
  }
}

// ---- Links ----

void CUser::ResolveLinks() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  // Links are rebuilt from nothing: default set first, then group, then class, because the class
  // search reads the group and default links.
  m_DefaultLink = FirstDefault();
  m_GroupLink = nullptr;
  m_ClassLink = nullptr;

  if (m_Kind == KIND_USER) {
    m_GroupLink = FindUser(m_Security.m_GroupName, KIND_GROUP);
    // A user whose group is missing falls back to the group "ftp" and has its group name rewritten
    // to "ftp", or emptied when no such group exists.
    if (!m_GroupLink) {
      m_GroupLink = FindUser("ftp", KIND_GROUP);
      m_Security.m_GroupName = m_GroupLink ? "ftp" : "";
    }
  } else if (m_Kind == KIND_GROUP) {
    m_GroupLink = this;
  }

  // A class is its own class; a default set gets no class link.
  if (m_Kind == KIND_CLASS) {
    m_ClassLink = this;
  } else if (m_Kind != KIND_DEFAULT) {
    CUser* searchOrder[3] = {this, m_Kind == KIND_USER ? m_GroupLink : nullptr, m_DefaultLink};
    for (CUser* level : searchOrder) {
      if (!level) continue;
      const std::string& className = level->m_Security.m_ClassName;
      // A class name beginning with a space is not looked up; otherwise the level's named class is
      // searched, and the first one found ends the search.
      if (className.empty() || className[0] != ' ') {
        m_ClassLink = FindUser(className, KIND_CLASS);
        if (m_ClassLink) break;
      }
      // A level whose class was not found, other than a default set, has its class name replaced
      // by USE_DEFAULT_NAME, and the search moves to the next level.
      if (level->m_Kind != KIND_DEFAULT) level->m_Security.m_ClassName = USE_DEFAULT_NAME;
    }
  }

  m_HomeEntry = nullptr;
  m_RootEntry = nullptr;
  const CUser* levels[4];
  int n = Levels(levels);
  // Home and root come from the first level, in Levels order, that defines each, so a user's own
  // entry wins over its group's, and so on up to the default set.
  for (int i = 0; i < n; ++i) {
    if (!m_HomeEntry) m_HomeEntry = levels[i]->m_Paths.FindHome();
    if (!m_RootEntry) m_RootEntry = levels[i]->m_Paths.FindRoot();
  }
  if (!m_RootEntry && m_Kind == KIND_USER)
    Logf(LC_SECURITY, "Warning: User %s does not have a specfic root path. Using '\\' as default.", m_Name.c_str());
  // From here FindUser's default search can see the record.
  m_Uncommitted = false;
}

void CUser::ResolveAll() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  // Upper kinds first, so that a user's group and class are committed when the user looks them up.
  for (int kind = KIND_DEFAULT; kind >= KIND_USER; --kind)
    for (auto& r : g_Lists[kind]) r->ResolveLinks();
  // Deleted records still held by sessions follow the same links.
  for (auto& r : g_Released) r->ResolveLinks();
}

int CUser::Levels(const CUser* out[4]) const {
  int n = 0;
  // Order is self, group (users only), class (users and groups), default set; for example a class
  // record gives only itself and the default set.
  const CUser* chain[4] = {this, m_Kind == KIND_USER ? m_GroupLink : nullptr,
                           m_Kind <= KIND_GROUP ? m_ClassLink : nullptr, m_DefaultLink};
  for (const CUser* level : chain) {
    if (!level) continue;
    // Repeats are skipped, such as a default set whose default link is itself, so each level
    // appears once and at most four are written.
    if (std::find(out, out + n, level) != out + n) continue;
    out[n++] = level;
  }
  return n;
}

int CUser::Levels(CUser* out[4]) {
  const CUser* levels[4];
  int n = static_cast<const CUser*>(this)->Levels(levels);
  for (int i = 0; i < n; ++i) out[i] = const_cast<CUser*>(levels[i]);
  return n;
}

// ---- Queries ----

ELoginClass CUser::LoginClass() const {
  // An account that needs no password, or takes an e-mail address as its password, is anonymous
  // even when its class is Sysadmin.
  if (!IsPasswordRequired() || IsEmailPassword()) return ELoginClass::Anonymous;
  if (IsSysadmin()) return ELoginClass::Administrator;
  return ELoginClass::Normal;
}

bool CUser::IsLoginPermitted() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const COptions& options = Options();
  // The anonymous check comes before the sysadmin exemption, so no option lets an anonymous
  // sysadmin in when anonymous logins are off.
  if (LoginClass() == ELoginClass::Anonymous && options.m_CkNoAnon) return false;
  if (options.m_CkNoLogin && !IsSysadmin()) return false;
  const CUser* levels[4];
  int n = Levels(levels);
  // The first level that explicitly allows or denies decides; when no level does, login is
  // allowed.
  for (int i = 0; i < n; ++i) {
    if (levels[i]->m_LoginPermission == LOGIN_ALLOWED) return true;
    if (levels[i]->m_LoginPermission == LOGIN_DENIED) return false;
  }
  return true;
}

bool CUser::IsSysadmin() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  // Sysadmin status comes only from a linked class named "Sysadmin", compared without regard to
  // case.
  return m_ClassLink && m_ClassLink->m_Kind == KIND_CLASS && EqualNoCase(m_ClassLink->m_Name, "Sysadmin");
}

bool CUser::CheckPassword(std::string& text, const std::string& clientHost) const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  if (IsEmailPassword()) {
    if (!m_Security.m_ValidateEmail) return true;
    // An e-mail password needs an '@' that is not its first character; a trailing '@' gets the
    // client host appended, so "me@" becomes "me@" followed by clientHost, and the caller sees the
    // changed text.
    if (text.empty() || text[0] == '@' || text.find('@') == std::string::npos) return false;
    if (text.back() == '@') text += clientHost;
    return true;
  }
  if (!IsPasswordRequired()) return true;
  const std::string& stored = m_Security.m_Password;
  // An account that asks for a password and has none stored would take an empty PASS.
  if (stored.empty()) return false;
  switch (m_Security.m_PasswordType) {
    case PASSWORD_PLAIN:
      // Plain passwords compare without regard to case.
      return EqualNoCase(text, stored);
    case PASSWORD_CRYPT: {
      // Only 13-character crypt strings are checked, with their first two characters as the salt.
      if (stored.size() != 13 || text.empty()) return false;
      // crypt_r keeps its work area in the caller's hands, so listing threads may check too.
      auto work = std::make_unique<crypt_data>();
      const char* result = crypt_r(text.c_str(), stored.substr(0, 2).c_str(), work.get());
      return result && stored == result;
    }
    case PASSWORD_HASH:
      return CPasswordHash::Matches(text, stored);
    default:
      return false;
  }
}

std::optional<std::string> CUser::PasswordHashToCheck() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  if (IsEmailPassword() || !IsPasswordRequired()) return std::nullopt;
  // Only a stored hash of the hash type is handed out; every other case gives nothing.
  if (m_Security.m_PasswordType != PASSWORD_HASH || m_Security.m_Password.empty()) return std::nullopt;
  return m_Security.m_Password;
}

bool CUser::IsBelowLoginLimit() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  int inUse = InUseCount();
  const CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i) {
    int32_t limit = levels[i]->m_History.m_MaxLoginsAccount;
    // A level's positive limit refuses only when the use count exceeds it: with a limit of 2, a
    // count of 2 passes and 3 fails.
    if (limit > 0 && limit < inUse) return false;
  }
  return true;
}

CUser::SChainValue CUser::HistoryAlongChain(int32_t SHistoryPage::*field, bool (*isSet)(int32_t)) const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const CUser* levels[4];
  int n = Levels(levels);
  SChainValue value;
  // Levels always includes this record, so n is at least 1 and the last level, usually the default
  // set, gives m_Last whatever its value.
  value.m_Last = levels[n - 1]->m_History.*field;
  for (int i = 0; i < n && !value.m_First; ++i)
    if (isSet(levels[i]->m_History.*field)) value.m_First = levels[i]->m_History.*field;
  return value;
}

namespace {
bool IsPositive(int32_t v) { return v > 0; }
bool IsNonZero(int32_t v) { return v != 0; }
}  // namespace

int32_t CUser::GetMaxLoginsPerIp() const {
  // 0 when no level sets a positive value.
  return HistoryAlongChain(&SHistoryPage::m_MaxLoginsIp, IsPositive).m_First.value_or(0);
}

int32_t CUser::GetIdleTimeLimit() const {
  SChainValue v = HistoryAlongChain(&SHistoryPage::m_MaxIdleMinutes, IsPositive);
  // With no positive value on any level, the last level's own value is returned, whatever it is,
  // such as 0 or a negative value from the default set.
  return v.m_First.value_or(v.m_Last);
}

int32_t CUser::GetTimeLimit() const {
  SChainValue v = HistoryAlongChain(&SHistoryPage::m_TimeLimitMinutes, IsPositive);
  return v.m_First.value_or(v.m_Last);
}

// A negative limit set on a level counts as "none" there, and ends the search like any set value.
int32_t CUser::GetFailLimitSequence() const {
  // For example a user with -1 and a group with 5 gives max(0, -1) = 0, because the user's value
  // already ended the search.
  return std::max(0, HistoryAlongChain(&SHistoryPage::m_FailLimitSequence, IsNonZero).m_First.value_or(0));
}

int32_t CUser::GetFailLimitTotal() const {
  return std::max(0, HistoryAlongChain(&SHistoryPage::m_FailLimitTotal, IsNonZero).m_First.value_or(0));
}

int32_t CUser::GetFailedSequence() const {
  // A wrapped, negative counter reads as 0.
  return m_History.m_FailedSequence < 0 ? 0 : m_History.m_FailedSequence;
}

int32_t CUser::GetFailedTotal() const { return m_History.m_FailedTotal < 0 ? 0 : m_History.m_FailedTotal; }

int32_t CUser::GetRatioMode() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i)
    if (levels[i]->m_Security.m_RatioMode != RATIO_UNDEFINED) return levels[i]->m_Security.m_RatioMode;
  return RATIO_NONE;
}

std::optional<bool> CUser::IsRatioInFiles() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i)
    if (levels[i]->m_Security.m_RatioMode != RATIO_UNDEFINED)
      return levels[i]->m_Security.m_RatioUnit == RATIO_UNIT_FILES;
  // Nothing when no level defines a ratio mode.
  return std::nullopt;
}

int32_t CUser::GetRatio(int32_t& forEach, int32_t& put, int32_t& unit) const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  forEach = 0;
  put = 0;
  // These defaults are what the caller sees whenever RATIO_NONE is returned.
  unit = -1;
  const CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i) {
    const SSecurityPage& s = levels[i]->m_Security;
    if (s.m_RatioMode == RATIO_UNDEFINED) continue;
    // A level that defines a mode other than session or normal ends the search with no ratio, even
    // if a later level has one.
    if (s.m_RatioMode != RATIO_SESSION && s.m_RatioMode != RATIO_NORMAL) return RATIO_NONE;
    forEach = s.m_RatioForEach;
    put = s.m_RatioPut;
    unit = s.m_RatioUnit;
    return s.m_RatioMode;
  }
  return RATIO_NONE;
}

bool CUser::DenyDupeUploads() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i)
    if (levels[i]->m_Banned.m_DenyDupes == 1) return true;
  return false;
}

std::string CUser::GetHomePath() const {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  // "/" when no level defines a home entry.
  return m_HomeEntry ? m_HomeEntry->m_Path : "/";
}

std::string CUser::GetGreetings() {
  // Exclusive, because sending may clear greetings marked for deletion.
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  std::string text;
  CUser* levels[4];
  int n = Levels(levels);
  // Built from the last level down to the record itself, so the default set's greeting comes first
  // and the user's own greeting last.
  for (int i = n - 1; i >= 0; --i) {
    SGreetingPage& g = levels[i]->m_Greeting;
    // A level without a greeting adds nothing: an empty line per level would open every login
    // reply with blank lines.
    if (g.m_Greeting.empty()) continue;
    text += g.m_Greeting;
    text += "\r\n";
    if (g.m_DeleteWhenSent) g.m_Greeting.clear();
  }
  return text;
}

// ---- Counters ----

std::pair<int, int> CUser::StatSlots(const std::tm& local) {
  int day = local.tm_mday;
  if (day < 1) day = 1;
  // Days 1 to 30 map to slots 0 to 29 and day 31 shares slot 29 with day 30; for example day 5
  // gives slot 4.
  int daySlot = day >= 31 ? 29 : day - 1;
  // The month is clamped to 0..11 and stored after the day slots, starting at STAT_MONTH_BASE.
  int month = local.tm_mon < 0 ? 0 : (local.tm_mon > 11 ? 11 : local.tm_mon);
  return {daySlot, STAT_MONTH_BASE + month};
}

void CUser::RegisterLogin(std::time_t now) {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i) {
    CUser* level = levels[i];
    AddTo(level->m_History.m_Logins, 1);
    // The first login is set only once per level, and the last login on every login.
    if (level->m_FirstLogin == 0) level->m_FirstLogin = NowSeconds(now);
    level->m_LastLogin = NowSeconds(now);
    // A successful login clears the failure streak on every level, whereas ResetFailedSequence
    // clears only the record's own.
    level->m_History.m_FailedSequence = 0;
  }
}

void CUser::RegisterFailedLogin() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i) {
    // Every level counts the failure, so a group's counters sum the failures of its members.
    AddTo(levels[i]->m_History.m_FailedSequence, 1);
    AddTo(levels[i]->m_History.m_FailedTotal, 1);
  }
}

void CUser::ResetFailedSequence() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  m_History.m_FailedSequence = 0;
}

void CUser::AddToLevels(int32_t SHistoryPage::*counter, StatTable CUser::*stats, int column, uint64_t amount,
                        std::time_t now) {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  // Both the day slot and the month slot of the local date get the same amount on every level.
  auto [daySlot, monthSlot] = StatSlots(platform::LocalTime(now));
  CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i) {
    CUser* level = levels[i];
    AddTo(level->m_History.*counter, amount);
    // The slots are uint32 on file and wrap there, like the counters.
    (level->*stats)[daySlot][column] += static_cast<uint32_t>(amount);
    (level->*stats)[monthSlot][column] += static_cast<uint32_t>(amount);
  }
}

void CUser::AddKb(bool upload, uint64_t bytes, std::time_t now) {
  // Rounded up to whole kilobytes: 1 byte counts as 1, 1024 as 1 and 1025 as 2; 0 bytes changes
  // nothing.
  uint64_t kb = (bytes + 1023) / 1024;
  if (kb == 0) return;
  AddToLevels(upload ? &SHistoryPage::m_UploadKb : &SHistoryPage::m_DownloadKb, &CUser::m_StatKb,
              upload ? STAT_UPLOAD : STAT_DOWNLOAD, kb, now);
}

void CUser::CountDownload(std::time_t now) {
  AddToLevels(&SHistoryPage::m_DownloadFiles, &CUser::m_StatFiles, STAT_DOWNLOAD, 1, now);
}
void CUser::CountUpload(std::time_t now) {
  AddToLevels(&SHistoryPage::m_UploadFiles, &CUser::m_StatFiles, STAT_UPLOAD, 1, now);
}
void CUser::AddDownloadBytes(uint64_t bytes, std::time_t now) { AddKb(false, bytes, now); }
void CUser::AddUploadBytes(uint64_t bytes, std::time_t now) { AddKb(true, bytes, now); }

void CUser::CountFailedDownload() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  CUser* levels[4];
  int n = Levels(levels);
  for (int i = 0; i < n; ++i) AddTo(levels[i]->m_History.m_DownloadFailed, 1);
}

void CUser::CountFailedUpload() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  CUser* levels[4];
  int n = Levels(levels);
  // Like the other counters, failed uploads are counted on every level and wrap at 32 bits.
  for (int i = 0; i < n; ++i) AddTo(levels[i]->m_History.m_UploadFailed, 1);
}

void CUser::SetLoginPermission(int32_t value) {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  m_LoginPermission = value;
}
