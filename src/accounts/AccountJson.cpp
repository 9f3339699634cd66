// One table lists the record's fields with their JSON keys in export order; import and export
// both walk it, so a field added to the table is exported and importable at once.
#include "accounts/AccountJson.h"

#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "accounts/FileAccessTab.h"
#include "accounts/PasswordHash.h"
#include "accounts/User.h"
#include "host/RwLock.h"
#include "host/Text.h"

namespace {

using Json = nlohmann::ordered_json;

// One row of the field table: exactly one of the two accessors is set, and every user of a row
// tests m_Int first and falls back to m_Text. Each accessor returns a reference into the given
// record, so the same row serves export (read through it) and import (assign through it).
struct SField {
  const char* m_Key;
  int32_t& (*m_Int)(CUser&);
  std::string& (*m_Text)(CUser&);
};

// Capture-free lambdas convert to plain function pointers, which is what lets these rows sit in
// constant arrays; the lambda parameter must be named u because the expressions in the tables
// refer to it.
#define INT_FIELD(key, expr) {key, [](CUser& u) -> int32_t& { return expr; }, nullptr}
#define TEXT_FIELD(key, expr) {key, nullptr, [](CUser& u) -> std::string& { return expr; }}

// Split from FIELDS_AFTER_STATS only so that export can place "stats_files" and "stats_kb" between
// the two groups; lookup by key searches both tables alike.
const SField FIELDS_BEFORE_STATS[] = {
    INT_FIELD("login_permission", u.m_LoginPermission),
    INT_FIELD("protected", u.m_Protected),
    INT_FIELD("created", u.m_Created),
    INT_FIELD("first_login", u.m_FirstLogin),
    INT_FIELD("last_login", u.m_LastLogin),
};

const SField FIELDS_AFTER_STATS[] = {
    TEXT_FIELD("password", u.m_Security.m_Password),
    INT_FIELD("password_type", u.m_Security.m_PasswordType),
    TEXT_FIELD("class", u.m_Security.m_ClassName),
    TEXT_FIELD("group", u.m_Security.m_GroupName),
    INT_FIELD("password_disabled", u.m_Security.m_PasswordDisabled),
    INT_FIELD("email_password", u.m_Security.m_EmailPassword),
    INT_FIELD("validate_email", u.m_Security.m_ValidateEmail),
    INT_FIELD("ratio_mode", u.m_Security.m_RatioMode),
    INT_FIELD("ratio_for_each", u.m_Security.m_RatioForEach),
    INT_FIELD("ratio_put", u.m_Security.m_RatioPut),
    INT_FIELD("ratio_unit", u.m_Security.m_RatioUnit),
    INT_FIELD("download_failed", u.m_History.m_DownloadFailed),
    INT_FIELD("download_kb", u.m_History.m_DownloadKb),
    INT_FIELD("failed_sequence", u.m_History.m_FailedSequence),
    INT_FIELD("failed_total", u.m_History.m_FailedTotal),
    INT_FIELD("fail_limit_sequence", u.m_History.m_FailLimitSequence),
    INT_FIELD("logins", u.m_History.m_Logins),
    TEXT_FIELD("summary", u.m_History.m_Summary),
    INT_FIELD("upload_failed", u.m_History.m_UploadFailed),
    INT_FIELD("upload_kb", u.m_History.m_UploadKb),
    INT_FIELD("upload_files", u.m_History.m_UploadFiles),
    INT_FIELD("fail_limit_total", u.m_History.m_FailLimitTotal),
    INT_FIELD("download_files", u.m_History.m_DownloadFiles),
    INT_FIELD("spare", u.m_History.m_Spare),
    INT_FIELD("max_idle_minutes", u.m_History.m_MaxIdleMinutes),
    INT_FIELD("max_logins_account", u.m_History.m_MaxLoginsAccount),
    INT_FIELD("max_logins_ip", u.m_History.m_MaxLoginsIp),
    INT_FIELD("time_limit_minutes", u.m_History.m_TimeLimitMinutes),
    INT_FIELD("greeting_delete_when_sent", u.m_Greeting.m_DeleteWhenSent),
    TEXT_FIELD("greeting", u.m_Greeting.m_Greeting),
    TEXT_FIELD("caption", u.m_Personal.m_Caption),
    TEXT_FIELD("memo", u.m_Personal.m_Memo),
    TEXT_FIELD("real_name", u.m_Personal.m_RealName),
    TEXT_FIELD("allow_masks", u.m_Access.m_AllowMasks),
    TEXT_FIELD("deny_masks", u.m_Access.m_DenyMasks),
    INT_FIELD("absolute", u.m_Access.m_Absolute),
    INT_FIELD("deny_dupes", u.m_Banned.m_DenyDupes),
    TEXT_FIELD("unwanted_files", u.m_Banned.m_UnwantedFiles),
    TEXT_FIELD("wanted_files", u.m_Banned.m_WantedFiles),
};

#undef INT_FIELD
#undef TEXT_FIELD

// Maps a JSON key in a path entry to an int32_t member of SStoredPathFields, so export reads and
// import writes the same member through one member pointer.
struct SPathField {
  const char* m_Key;
  int32_t SStoredPathFields::*m_Member;
};

const SPathField PATH_FIELDS[] = {
    {"create", &SStoredPathFields::m_Create},     {"delete", &SStoredPathFields::m_Delete},
    {"deny", &SStoredPathFields::m_Deny},         {"execute", &SStoredPathFields::m_Execute},
    {"home", &SStoredPathFields::m_Home},         {"list", &SStoredPathFields::m_List},
    {"mapping", &SStoredPathFields::m_Mapping},   {"read", &SStoredPathFields::m_Read},
    {"recursive", &SStoredPathFields::m_Recursive}, {"remove", &SStoredPathFields::m_Remove},
    {"root", &SStoredPathFields::m_Root},         {"write", &SStoredPathFields::m_Write},
};

// Linear search over both tables by exact, case-sensitive key; null means the key is no scalar
// field, which is the case for "kind", "name", "delete", "paths" and the statistics keys.
const SField* FindField(const std::string& key) {
  for (const SField& f : FIELDS_BEFORE_STATS)
    if (key == f.m_Key) return &f;
  for (const SField& f : FIELDS_AFTER_STATS)
    if (key == f.m_Key) return &f;
  return nullptr;
}

// Relies on the kinds being consecutive integers from KIND_USER to KIND_DEFAULT; the match against
// CUser::KindLabel is exact, so "user" is not "User". Returns -1 for no match.
int KindOfLabel(const std::string& label) {
  for (int kind = KIND_USER; kind <= KIND_DEFAULT; ++kind)
    if (label == CUser::KindLabel(kind)) return kind;
  return -1;
}

// Unsigned is tested first because get<int64_t> on a stored uint64_t above INT64_MAX would wrap.
// Examples: 3000000000 gives false, -5 gives true, and 1.0 gives false because a floating-point
// value is neither kind of integer.
bool IsInt32(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
  }
  return false;
}

// -1 gives false, 4294967295 gives true, 4294967296 gives false.
bool IsUint32(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max();
  return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= std::numeric_limits<uint32_t>::max();
}

// One [download, upload] pair per slot, always in that order whatever the values of STAT_DOWNLOAD
// and STAT_UPLOAD are; IsStats and StatsFromJson read the same order back.
Json StatsToJson(const uint32_t (&slots)[STAT_SLOTS][2]) {
  Json out = Json::array();
  for (const auto& slot : slots) out.push_back(Json::array({slot[STAT_DOWNLOAD], slot[STAT_UPLOAD]}));
  return out;
}

bool IsStats(const Json& v) {
  if (!v.is_array() || v.size() != STAT_SLOTS) return false;
  for (const Json& pair : v)
    if (!pair.is_array() || pair.size() != 2 || !IsUint32(pair[0]) || !IsUint32(pair[1])) return false;
  return true;
}

// Precondition: v has passed IsStats, so each element is a non-negative integer no greater than
// the uint32_t maximum and the narrowing cast loses nothing.
void StatsFromJson(const Json& v, uint32_t (&slots)[STAT_SLOTS][2]) {
  for (int i = 0; i < STAT_SLOTS; ++i) {
    slots[i][STAT_DOWNLOAD] = static_cast<uint32_t>(v[static_cast<size_t>(i)][0].get<uint64_t>());
    slots[i][STAT_UPLOAD] = static_cast<uint32_t>(v[static_cast<size_t>(i)][1].get<uint64_t>());
  }
}

// Takes a non-const record only because the table accessors take CUser&; nothing is written. Key
// order is kind, name, first group, statistics, second group, paths, and ordered_json keeps that
// order in the output.
Json RecordToJson(CUser& u) {
  Json r = Json::object();
  r["kind"] = CUser::KindLabel(u.m_Kind);
  r["name"] = u.m_Name;
  for (const SField& f : FIELDS_BEFORE_STATS) r[f.m_Key] = f.m_Int(u);
  r["stats_files"] = StatsToJson(u.m_StatFiles);
  r["stats_kb"] = StatsToJson(u.m_StatKb);
  for (const SField& f : FIELDS_AFTER_STATS) {
    if (f.m_Int)
      r[f.m_Key] = f.m_Int(u);
    else
      r[f.m_Key] = f.m_Text(u);
  }
  Json paths = Json::array();
  for (const auto& e : u.m_Paths.Entries()) {
    // Each entry's flags are unpacked into the stored field set, so the JSON carries the same
    // twelve values that ApplyFields later feeds to InsertStored.
    SStoredPathFields stored = SStoredPathFields::From(e->m_Flags);
    Json p = Json::object();
    p["path"] = e->m_Path;
    p["alias"] = e->m_Alias;
    for (const SPathField& f : PATH_FIELDS) p[f.m_Key] = stored.*(f.m_Member);
    paths.push_back(std::move(p));
  }
  r["paths"] = std::move(paths);
  return r;
}

// The whole text is checked before anything changes.
bool CheckPaths(const Json& paths, std::string& why) {
  if (!paths.is_array()) {
    why = "\"paths\" must be a list";
    return false;
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    const Json& p = paths[i];
    std::string at = "paths[" + std::to_string(i) + "]";
    if (!p.is_object()) {
      why = at + " must be an object";
      return false;
    }
    // Each key of an entry is checked before the required "path" is looked for, so an unknown key
    // is reported even on an entry that also lacks "path"; "alias" may be absent.
    for (auto it = p.begin(); it != p.end(); ++it) {
      const std::string& key = it.key();
      if (key == "path" || key == "alias") {
        if (!it.value().is_string()) {
          why = at + ": \"" + key + "\" must be a string";
          return false;
        }
        continue;
      }
      bool known = false;
      for (const SPathField& f : PATH_FIELDS) known = known || key == f.m_Key;
      if (!known) {
        why = at + ": unknown key \"" + key + "\"";
        return false;
      }
      if (!IsInt32(it.value())) {
        why = at + ": \"" + key + "\" must be a 32-bit integer";
        return false;
      }
    }
    // The length compared against MAX_LOCAL_PATH is the byte count of the UTF-8 text, not a count
    // of characters.
    if (!p.contains("path")) {
      why = at + ": missing \"path\"";
      return false;
    }
    // A longer path would be cut when stored, and a cut path can name a parent folder: the grant
    // would then cover far more than the operator wrote.
    if (p["path"].get_ref<const std::string&>().size() > MAX_LOCAL_PATH) {
      why = at + ": \"path\" is longer than " + std::to_string(MAX_LOCAL_PATH) + " characters";
      return false;
    }
  }
  return true;
}

// A hash given as such ("password_type": 2) must be one the login can check; anything else would
// lock the account out without a word.
bool CheckGivenHash(const Json& r, std::string& why) {
  // Runs last in CheckRecord, so types are already known: "password" is a string and
  // "password_type" an int32. With either key absent, nothing is refused here.
  if (!r.contains("password") || !r.contains("password_type")) return true;
  if (r["password_type"].get<int64_t>() != PASSWORD_HASH) return true;
  const std::string& password = r["password"].get_ref<const std::string&>();
  // An empty password with type 2 passes here; for a user that needs a password, CheckOutcome
  // refuses it instead.
  if (password.empty() || CPasswordHash::IsHash(password)) return true;
  why = "\"password\" must be a whole crypt hash (such as \"$6$...\") when \"password_type\" is 2";
  return false;
}

// Checks one record on its own, without looking at the database. "kind" and "name" are checked
// first because RecordLabel, CheckOutcome and ImportText read them without further checks.
bool CheckRecord(const Json& r, std::string& why) {
  if (!r.is_object()) {
    why = "must be an object";
    return false;
  }
  if (!r.contains("kind") || !r["kind"].is_string()) {
    why = r.contains("kind") ? "\"kind\" must be a string" : "missing \"kind\"";
    return false;
  }
  if (KindOfLabel(r["kind"].get<std::string>()) < 0) {
    why = "\"kind\" must be \"User\", \"Group\", \"Class\" or \"Default\"";
    return false;
  }
  if (!r.contains("name") || !r["name"].is_string()) {
    why = r.contains("name") ? "\"name\" must be a string" : "missing \"name\"";
    return false;
  }
  if (r["name"].get<std::string>().empty()) {
    why = "\"name\" must not be empty";
    return false;
  }
  for (auto it = r.begin(); it != r.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "kind" || key == "name") continue;
    if (key == "stats_files" || key == "stats_kb") {
      if (!IsStats(v)) {
        why = "\"" + key + "\" must be 43 pairs of unsigned 32-bit integers";
        return false;
      }
    } else if (key == "paths") {
      if (!CheckPaths(v, why)) return false;
    } else if (key == "delete") {
      // Only the integers 0 and 1 are accepted; true, 1.0 and "1" are all refused.
      if (!v.is_number_integer() || (v.get<int64_t>() != 0 && v.get<int64_t>() != 1)) {
        why = "\"delete\" must be 0 or 1";
        return false;
      }
    } else if (const SField* f = FindField(key)) {
      if (f->m_Int && !IsInt32(v)) {
        why = "\"" + key + "\" must be a 32-bit integer";
        return false;
      }
      if (f->m_Text && !v.is_string()) {
        why = "\"" + key + "\" must be a string";
        return false;
      }
    } else {
      why = "unknown key \"" + key + "\"";
      return false;
    }
  }
  return CheckGivenHash(r, why);
}

// A password given without its type is stored the way every password is stored from now on: as a
// salted slow hash, so that a copy of the database does not give the passwords away. An explicit
// "password_type" keeps the text as given (exports carry it, so they import unchanged).
bool StoreGivenPassword(const Json& r, CUser& u, std::string& why) {
  // Nothing is done when the record already gave "password_type" or when the password is empty, so
  // an empty password stays empty rather than becoming a hash of the empty text. Runs after
  // ApplyFields has copied the plain text into the record.
  if (!r.contains("password") || r.contains("password_type") || u.m_Security.m_Password.empty()) return true;
  std::optional<std::string> hash = CPasswordHash::Make(u.m_Security.m_Password);
  if (!hash) {
    why = "the password could not be hashed (no random salt from the system)";
    return false;
  }
  u.m_Security.m_Password = std::move(*hash);
  u.m_Security.m_PasswordType = PASSWORD_HASH;
  return true;
}

// An account that asks for a password must have one: an empty stored password is refused here
// rather than left as an account nobody (or anybody) can log in to.
struct SPasswordState {
  std::string m_Password;
  int32_t m_PasswordDisabled = 0;
  int32_t m_EmailPassword = 0;
};

// Only user records are held to the rule; a disabled password or "email_password" set to a
// non-zero value exempts the account.
bool HasPasswordIfRequired(int kind, const SPasswordState& state, std::string& why) {
  if (kind != KIND_USER || state.m_PasswordDisabled != 0 || state.m_EmailPassword != 0) return true;
  if (!state.m_Password.empty()) return true;
  why = "the account requires a password and has none (give \"password\", or \"password_disabled\": 1 for an "
        "account without one)";
  return false;
}

// Walks the record in text order and writes only the keys that are present. "kind", "name" and
// "delete" are matched by no branch and fall through; the record's checks have ruled out any other
// unknown key.
void ApplyFields(const Json& r, CUser& u) {
  for (auto it = r.begin(); it != r.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "stats_files") {
      StatsFromJson(v, u.m_StatFiles);
    } else if (key == "stats_kb") {
      StatsFromJson(v, u.m_StatKb);
    } else if (key == "paths") {
      // A "paths" list replaces the account's whole path list, so an empty list removes every path
      // entry.
      u.m_Paths.Clear();
      for (const Json& p : v) {
        SStoredPathFields stored;
        // A key missing from an entry takes the member's value from a default-constructed
        // SStoredPathFields.
        for (const SPathField& f : PATH_FIELDS)
          stored.*(f.m_Member) = p.contains(f.m_Key) ? p[f.m_Key].get<int32_t>() : SStoredPathFields().*(f.m_Member);
        // Absent flags read 0 and absent permissions 2, which is what a default SStoredPathFields holds.
        u.m_Paths.InsertStored(p["path"].get<std::string>(), p.value("alias", std::string()), stored);
      }
    } else if (const SField* f = FindField(key)) {
      if (f->m_Int)
        f->m_Int(u) = v.get<int32_t>();
      else
        f->m_Text(u) = v.get<std::string>();
    }
  }
}

// For example "accounts[3] (User alice)"; the part in brackets is left out when kind or name is
// missing or not a string.
std::string RecordLabel(size_t index, const Json& r) {
  std::string label = "accounts[" + std::to_string(index) + "]";
  if (r.is_object() && r.contains("kind") && r["kind"].is_string() && r.contains("name") && r["name"].is_string())
    label += " (" + r["kind"].get<std::string>() + " " + r["name"].get<std::string>() + ")";
  return label;
}

// Replays the creations and deletions of checked records on their names alone, so that the
// refusals that depend on the records before them (a protected record to delete, no default set
// left at the end) come before anything changes: a refused import leaves the database as it was.
// Runs under "User Data" exclusive, like the import that follows.
bool CheckOutcome(const Json& records, std::string& error) {
  // Projected state of one record after the records so far: whether it exists, whether it is
  // protected, and the password fields that decide HasPasswordIfRequired.
  struct SOutcome {
    bool m_Exists;
    bool m_Protected;
    SPasswordState m_Password;
  };
  std::map<std::pair<int, std::string>, SOutcome> outcomes;  // by kind and lower-case name
  // The first sight of a name loads the database's current state; later records update the cached
  // copy. Because the key is lower-cased, "Alice" and "alice" share one entry.
  auto outcomeOf = [&](int kind, const std::string& name) -> SOutcome& {
    auto key = std::make_pair(kind, ToLowerAscii(name));
    auto it = outcomes.find(key);
    if (it != outcomes.end()) return it->second;
    const CUser* user = CUser::FindUser(name, kind, true);
    SOutcome outcome{user != nullptr, user && user->m_Protected != 0, {}};
    if (user) {
      outcome.m_Password = {user->m_Security.m_Password, user->m_Security.m_PasswordDisabled,
                            user->m_Security.m_EmailPassword};
    }
    return outcomes.emplace(key, std::move(outcome)).first->second;
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const Json& r = records[i];
    bool remove = r.contains("delete") && r["delete"].get<int64_t>() == 1;
    int kind = KindOfLabel(r["kind"].get<std::string>());
    SOutcome& outcome = outcomeOf(kind, r["name"].get<std::string>());
    // Deleting a record that does not exist is skipped, exactly as ImportText skips it.
    if (!outcome.m_Exists && remove) continue;
    if (!outcome.m_Exists) outcome = SOutcome{true, false, {}};
    // "protected" is applied before the delete test, as ApplyFields runs before DeleteUser in
    // ImportText. So {"protected": 0, "delete": 1} deletes a protected record, while "delete": 1
    // alone refuses it.
    if (r.contains("protected")) outcome.m_Protected = r["protected"].get<int32_t>() != 0;
    if (!remove) {
      // The password rule is decided here too, so a refusal comes before any record changes.
      SPasswordState& password = outcome.m_Password;
      // Fields absent from the record keep their earlier value. An existing user with a password
      // passes without "password"; a new user given neither "password" nor "password_disabled" is
      // refused.
      if (r.contains("password")) password.m_Password = r["password"].get<std::string>();
      if (r.contains("password_disabled")) password.m_PasswordDisabled = r["password_disabled"].get<int32_t>();
      if (r.contains("email_password")) password.m_EmailPassword = r["email_password"].get<int32_t>();
      std::string why;
      if (!HasPasswordIfRequired(kind, password, why)) {
        error = RecordLabel(i, r) + ": " + why;
        return false;
      }
      continue;
    }
    if (outcome.m_Protected) {
      error = RecordLabel(i, r) + ": the record is protected and cannot be deleted";
      return false;
    }
    outcome.m_Exists = false;
  }
  // A database without a default set cannot be read back: the server would not start.
  for (const CUser* user : CUser::Records(KIND_DEFAULT))
    if (outcomeOf(KIND_DEFAULT, user->m_Name).m_Exists) return true;
  // Defaults the import creates are seen only in the map. Defaults already in the database were
  // checked just above through outcomeOf, which also reflects deletions made by this import.
  for (const auto& [key, outcome] : outcomes)
    if (key.first == KIND_DEFAULT && outcome.m_Exists) return true;
  error = "the import leaves no default set";
  return false;
}

void LineAndColumn(const std::string& text, size_t byte, size_t& line, size_t& column) {
  line = 1;
  column = 1;
  size_t end = byte == 0 ? 0 : byte - 1;
  for (size_t i = 0; i < end && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

// One field per line, and each statistics list and path entry on one line, so that exports
// stay short and compare line by line.
std::string FormatRecords(const Json& records) {
  std::string out = "{\n  \"accounts\": [";
  for (size_t i = 0; i < records.size(); ++i) {
    out += i == 0 ? "\n    {" : ",\n    {";
    const Json& r = records[i];
    bool first = true;
    for (auto it = r.begin(); it != r.end(); ++it) {
      out += first ? "\n      " : ",\n      ";
      first = false;
      out += Json(it.key()).dump() + ": ";
      if (it.key() == "paths") {
        out += "[";
        for (size_t j = 0; j < it.value().size(); ++j)
          out += (j == 0 ? "\n        " : ",\n        ") + it.value()[j].dump(-1, ' ', false);
        out += it.value().empty() ? "]" : "\n      ]";
      } else {
        out += it.value().dump(-1, ' ', false);
      }
    }
    out += "\n    }";
  }
  // An empty list is written as "accounts": [] on a single line.
  out += records.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

// The library's text without its "[json.exception.out_of_range.406] " prefix.
std::string JsonErrorText(const nlohmann::json::exception& e) {
  // Cuts at the first "] "; a message without one is returned whole.
  std::string text = e.what();
  size_t close = text.find("] ");
  return close == std::string::npos ? text : text.substr(close + 2);
}

}  // namespace

// A shared hold is enough because export only reads. Records are written kind by kind from
// KIND_USER to KIND_DEFAULT, in the order CUser::Records gives them.
bool CAccountJson::Export(std::string& text, std::string& error) {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  Json records = Json::array();
  for (int kind = KIND_USER; kind <= KIND_DEFAULT; ++kind)
    for (CUser* u : CUser::Records(kind)) records.push_back(RecordToJson(*u));
  try {
    // dump throws type_error when a string is not valid UTF-8; that case gets its own message, and
    // every other library error falls to the general one.
    text = FormatRecords(records);
  } catch (const nlohmann::json::type_error&) {
    error = "the database holds text that is not UTF-8, which JSON cannot carry";
    return false;
  } catch (const nlohmann::json::exception& e) {
    error = "the database cannot be written as JSON: " + JsonErrorText(e);
    return false;
  }
  return true;
}

// Every exception of the JSON library ends here as a refusal with its reason: a number beyond the
// range of a double (1e400) is refused while parsing; anything the checks below missed while
// applying is refused too, and the caller does not save.
bool CAccountJson::Import(const std::string& text, std::string& error) {
  try {
    // Parse errors are caught within ImportText to give a line and column; this catch handles
    // everything else the library throws, such as a failing get.
    return ImportText(text, error);
  } catch (const nlohmann::json::exception& e) {
    error = JsonErrorText(e);
    return false;
  }
}

bool CAccountJson::ImportText(const std::string& text, std::string& error) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    size_t line = 0;
    size_t column = 0;
    LineAndColumn(text, e.byte, line, column);
    error = "syntax error at line " + std::to_string(line) + ", column " + std::to_string(column);
    return false;
  }
  if (!root.is_object()) {
    error = "the text must be an object {\"accounts\": [...]}";
    return false;
  }
  // Any key other than "accounts" refuses the whole text, even when "accounts" is also present.
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (it.key() != "accounts") {
      error = "unknown key \"" + it.key() + "\"";
      return false;
    }
  }
  if (!root.contains("accounts") || !root["accounts"].is_array()) {
    error = root.contains("accounts") ? "\"accounts\" must be a list" : "missing \"accounts\"";
    return false;
  }
  const Json& records = root["accounts"];
  // Every record is checked against the text alone before the lock is taken, so a malformed text
  // is refused without blocking other users of "User Data".
  for (size_t i = 0; i < records.size(); ++i) {
    std::string why;
    if (!CheckRecord(records[i], why)) {
      error = RecordLabel(i, records[i]) + ": " + why;
      return false;
    }
  }

  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  // Must run under the exclusive hold: it reads the database, and nothing may change it between
  // this check and the applying loop below.
  if (!CheckOutcome(records, error)) return false;
  for (size_t i = 0; i < records.size(); ++i) {
    const Json& r = records[i];
    int kind = KindOfLabel(r["kind"].get<std::string>());
    std::string name = r["name"].get<std::string>();
    bool remove = r.contains("delete") && r["delete"].get<int64_t>() == 1;
    // Looked up again rather than taken from CheckOutcome, because earlier records in this loop
    // may have created or deleted it.
    CUser* user = CUser::FindUser(name, kind, true);
    if (!user && remove) continue;
    if (!user) user = CUser::CreateUser(name, kind);
    if (!user) {
      error = RecordLabel(i, r) + ": the record cannot be created";
      return false;
    }
    // Fields are applied even to a record about to be deleted, which matches the projection in
    // CheckOutcome.
    ApplyFields(r, *user);
    if (!remove) {
      std::string why;
      if (!StoreGivenPassword(r, *user, why)) {
        error = RecordLabel(i, r) + ": " + why;
        return false;
      }
      continue;
    }
    // Uses the stored spelling of the name rather than the spelling from the text, which may
    // differ in case.
    CUser::DeleteUser(user->m_Name, kind);
  }
  // Runs once, after every record has been applied or deleted.
  CUser::ResolveAll();
  return true;
}
