// The account database file: its header, its records as one list of fields (VisitRecordFields)
// that reading and writing share, and the recovery of a missing file from its temporary or backup.
#include "accounts/UserDbFile.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "accounts/ScrambledFile.h"
#include "accounts/User.h"
#include "host/CommandLine.h"
#include "host/Log.h"
#include "host/RwLock.h"
#include "platform/DurableWrite.h"
#include "platform/FileSystem.h"

namespace {

// What stands where a record's name would be.
enum class ENameRead { Name, End, Cut };

// Like CScrambledFile::ReadString, but tells the end of the records (the end of the file, or the
// empty name that may end them) from a file cut inside the name.
ENameRead ReadRecordName(CScrambledFile& file, std::string& name) {
  uint8_t bytes[4];
  size_t got = file.Read(bytes, sizeof bytes);
  if (got == 0) return ENameRead::End;
  if (got < sizeof bytes) return ENameRead::Cut;
  int32_t count = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                       (static_cast<uint32_t>(bytes[2]) << 16) |
                                       (static_cast<uint32_t>(bytes[3]) << 24));
  if (count == 0) return ENameRead::End;
  if (count < 0) return ENameRead::Cut;
  // In pieces, so that a damaged count costs no more memory than the file holds.
  char piece[1024];
  for (size_t left = static_cast<size_t>(count); left > 0;) {
    size_t want = left < sizeof piece ? left : sizeof piece;
    if (file.Read(piece, want) != want) return ENameRead::Cut;
    name.append(piece, want);
    left -= want;
  }
  return ENameRead::Name;
}

// Reads fields in order; after the first short read every later read is skipped, so a record cut
// short keeps the new-record values of everything not read. A field that the file's version does
// not hold is not read and keeps its new-record value.
class CFieldReader {
 public:
  CFieldReader(CScrambledFile& file, int version) : m_File(file), m_Version(version) {}
  void Int(int since, int32_t& field) {
    int32_t v = 0;
    if (m_Version < since || m_Ended) return;
    if (!m_File.ReadInt32(v)) {
      m_Ended = true;
      return;
    }
    field = v;
  }
  void Text(int since, std::string& field) {
    if (m_Version < since || m_Ended) return;
    std::string v;
    m_File.ReadString(v);
    if (m_File.AtEnd()) {
      m_Ended = true;
      return;
    }
    field = v;
  }
  // 43 (download, upload) pairs; version 3 kept bytes where kilobytes are asked for (rounded up).
  void Stats(int since, uint32_t (&slots)[STAT_SLOTS][2], bool kilobytes) {
    if (m_Version < since) return;
    bool kbFromBytes = kilobytes && m_Version == 3;
    uint32_t read[STAT_SLOTS][2];
    for (auto& slot : read)
      for (uint32_t& v : slot) {
        int32_t raw = 0;
        Int(since, raw);
        uint32_t count = static_cast<uint32_t>(raw);
        v = kbFromBytes ? static_cast<uint32_t>((static_cast<uint64_t>(count) + 1023) / 1024) : count;
      }
    if (!m_Ended) std::memcpy(slots, read, sizeof read);
  }
  void Paths(CFileAccessTab& field) {
    if (m_Ended) return;
    CFileAccessTab paths;
    bool complete = paths.Load(m_File, CommandLine().m_ReplacePathFrom, CommandLine().m_ReplacePathTo);
    if (complete || !paths.Entries().empty()) field = paths;
    if (!complete) m_Ended = true;
  }
  bool Ended() const { return m_Ended; }

 private:
  CScrambledFile& m_File;
  int m_Version;
  bool m_Ended = false;
};

// Writes every field, whatever version it came in with; Ok() is false once any write failed.
class CFieldWriter {
 public:
  explicit CFieldWriter(CScrambledFile& file) : m_File(file) {}
  void Int(int, int32_t field) { m_Ok = m_File.WriteInt32(field) && m_Ok; }
  void Text(int, const std::string& field) { m_Ok = m_File.WriteString(field) && m_Ok; }
  void Stats(int since, const uint32_t (&slots)[STAT_SLOTS][2], bool) {
    for (const auto& slot : slots)
      for (uint32_t v : slot) Int(since, static_cast<int32_t>(v));
  }
  void Paths(const CFileAccessTab& field) { m_Ok = field.Save(m_File) && m_Ok; }
  bool Ok() const { return m_Ok; }

 private:
  CScrambledFile& m_File;
  bool m_Ok = true;
};

// The fields of a record after its name and kind, in file order, each with the first version
// that holds it: the file format. Reading and writing both walk this one list.
template <class TUser, class TFields>
void VisitRecordFields(TUser& user, TFields& f) {
  f.Int(1, user.m_LoginPermission);
  f.Int(1, user.m_Protected);
  f.Int(1, user.m_Created);
  f.Int(1, user.m_FirstLogin);
  f.Int(1, user.m_LastLogin);
  f.Stats(2, user.m_StatFiles, false);
  f.Stats(2, user.m_StatKb, true);
  f.Paths(user.m_Paths);

  auto& s = user.m_Security;
  f.Text(1, s.m_Password);
  f.Text(1, s.m_ClassName);
  f.Text(1, s.m_GroupName);
  f.Int(1, s.m_PasswordDisabled);
  f.Int(1, s.m_EmailPassword);
  f.Int(1, s.m_RatioMode);
  f.Int(1, s.m_ValidateEmail);
  f.Int(1, s.m_RatioForEach);
  f.Int(1, s.m_RatioPut);
  f.Int(1, s.m_RatioUnit);
  f.Int(6, s.m_PasswordType);

  f.Int(1, user.m_Greeting.m_DeleteWhenSent);
  f.Text(1, user.m_Greeting.m_Greeting);

  auto& h = user.m_History;
  f.Int(1, h.m_DownloadFailed);
  f.Int(1, h.m_DownloadKb);
  f.Int(1, h.m_FailedSequence);
  f.Int(1, h.m_FailedTotal);
  f.Int(1, h.m_FailLimitSequence);
  f.Int(1, h.m_Logins);
  f.Text(1, h.m_Summary);
  f.Int(1, h.m_UploadFailed);
  f.Int(1, h.m_UploadKb);
  f.Int(1, h.m_UploadFiles);
  f.Int(1, h.m_FailLimitTotal);
  f.Int(1, h.m_DownloadFiles);
  f.Int(1, h.m_Spare);
  f.Int(1, h.m_MaxIdleMinutes);
  f.Int(1, h.m_MaxLoginsAccount);
  f.Int(5, h.m_MaxLoginsIp);
  f.Int(5, h.m_TimeLimitMinutes);

  f.Text(1, user.m_Personal.m_Caption);
  f.Text(1, user.m_Personal.m_Memo);
  f.Text(1, user.m_Personal.m_RealName);

  f.Text(1, user.m_Access.m_AllowMasks);
  f.Text(1, user.m_Access.m_DenyMasks);
  f.Int(3, user.m_Access.m_Absolute);

  f.Int(1, user.m_Banned.m_DenyDupes);
  f.Text(1, user.m_Banned.m_UnwantedFiles);
  f.Text(5, user.m_Banned.m_WantedFiles);
}

}  // namespace

// The records' load and save are this file's: the record code never needs the file format.
bool CUser::Load() { return CUserDbFile().LoadForServer(); }

bool CUser::Save() { return CUserDbFile().Save(); }

int CUserDbFile::ParseHeader(const char* header, size_t size) {
  std::string text(header, strnlen(header, size));
  size_t magicLen = std::strlen(MAGIC);
  if (text.compare(0, magicLen, MAGIC) != 0) return 0;
  size_t pos = magicLen;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  int version = 0;
  size_t digits = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 9) {
    version = version * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  // A version this code does not know would be read with the wrong field layout.
  if (version < 1 || version > VERSION) return 0;
  return version;
}

bool CUserDbFile::ReadRecordFields(CScrambledFile& file, CUser& user, int version) {
  CFieldReader reader(file, version);
  VisitRecordFields(user, reader);
  if (version == 3) {
    // Version 3 kept bytes where later versions keep kilobytes.
    SHistoryPage& h = user.m_History;
    h.m_UploadKb = static_cast<int32_t>(static_cast<uint32_t>(h.m_UploadKb) / 1024);
    h.m_DownloadKb = static_cast<int32_t>(static_cast<uint32_t>(h.m_DownloadKb) / 1024);
  }
  return !reader.Ended();
}

bool CUserDbFile::WriteRecord(CScrambledFile& file, const CUser& user) {
  CFieldWriter writer(file);
  writer.Text(1, user.m_Name);
  writer.Int(1, user.m_Kind);
  VisitRecordFields(user, writer);
  return writer.Ok();
}

void CUserDbFile::CreateBuiltIns() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  struct SBuiltIn {
    const char* m_Name;
    int32_t m_Kind;
    int32_t m_MaxIdle;
  };
  static const SBuiltIn builtIns[] = {
      {"System", KIND_DEFAULT, 5}, {"Visitor", KIND_CLASS, 5}, {"Guest", KIND_CLASS, 15},
      {"User", KIND_CLASS, 30},    {"Sysadmin", KIND_CLASS, 120}, {"ftp", KIND_GROUP, 0},
      {"anonymous", KIND_USER, 0},
  };
  for (const SBuiltIn& b : builtIns) {
    CUser* record = CUser::CreateUser(b.m_Name, b.m_Kind);
    if (!record) continue;
    record->m_Protected = 1;
    record->m_History.m_MaxIdleMinutes = b.m_MaxIdle;
    if (b.m_Kind == KIND_DEFAULT) {
      record->m_LoginPermission = LOGIN_ALLOWED;
      record->m_Security.m_ClassName = "Visitor";
      record->m_Paths.SetDefaultSetList(platform::GetCurrentDirectory());
    }
    if (b.m_Kind == KIND_USER) {
      record->m_LoginPermission = LOGIN_DENIED;
      record->m_Security.m_EmailPassword = 1;
    }
  }
}

ELoadResult CUserDbFile::Load(bool writeNewFile) {
  CRwLockHolder userData(UserDataLock(), CRwLock::Exclusive);
  CRwLockHolder vfSys(VfSysLock(), CRwLock::Exclusive);
  CUser::FreeAll();
  if (platform::GetFileAttributes(m_Path) != INVALID_FILE_ATTRIBUTES) return ReadFile();
  switch (RecoverMissingFile()) {
    case ERecovery::NothingToRecover:
      return CreateNew(writeNewFile);
    case ERecovery::Failed:
      return ELoadResult::CannotRead;
    case ERecovery::Recovered:
      break;
  }
  ELoadResult result = ReadFile();
  return result == ELoadResult::Loaded ? ELoadResult::Recovered : result;
}

// A new database would be saved over the backup at the next save and every account would be gone:
// a file that only lacks its name is put back instead. The ".tmp" file is newer than the backup,
// but counts only when whole (a save killed while writing it never took the file's name).
CUserDbFile::ERecovery CUserDbFile::RecoverMissingFile() {
  std::string source;
  bool keepSource = false;
  if (Check(TempPath()) == ECheck::Complete) {
    source = TempPath();
  } else if (Check(BackupPath()) != ECheck::Unusable) {
    source = BackupPath();
    keepSource = true;  // the backup stays a backup
  } else if (platform::GetFileAttributes(BackupPath()) != INVALID_FILE_ATTRIBUTES) {
    Logf(LC_ERROR,
         "CUser::Load(): User database %s is missing and its backup %s cannot be read. Nothing is created over it.",
         m_Path.c_str(), BackupPath().c_str());
    return ERecovery::Failed;
  } else {
    return ERecovery::NothingToRecover;
  }
  if (!platform::RestoreFile(source, m_Path, keepSource)) {
    Logf(LC_ERROR, "CUser::Load(): User database %s is missing and could not be recovered from %s (error %d).",
         m_Path.c_str(), source.c_str(), platform::GetLastFsError());
    return ERecovery::Failed;
  }
  Logf(LC_SYSTEM | LC_ERROR, "CUser::Load(): User database %s was missing. Recovered it from %s.", m_Path.c_str(),
       source.c_str());
  return ERecovery::Recovered;
}

ELoadResult CUserDbFile::CreateNew(bool writeNewFile) {
  Log(LC_SYSTEM, "Unable to open user database. Autocreating new file.");
  CreateBuiltIns();
  CUser::ResolveAll();
  if (writeNewFile && !Save()) {
    Log(LC_ERROR, "Unable to create new user database.");
    CUser::FreeAll();
    return ELoadResult::CannotCreate;
  }
  return ELoadResult::Created;
}

ELoadResult CUserDbFile::ReadFile() {
  CScrambledFile file;
  if (!file.Open(m_Path, CScrambledFile::ModeRead)) {
    // Starting with a new database here would overwrite the unreadable one at the next save.
    Logf(LC_ERROR, "CUser::Load(): Unable to read user database %s. It is left untouched.", m_Path.c_str());
    return ELoadResult::CannotRead;
  }
  char header[HEADER_BYTES] = {};
  int version = 0;
  if (file.Read(header, sizeof header) == sizeof header) version = ParseHeader(header, sizeof header);
  if (version == 0) {
    Log(LC_ERROR, "Unknown file format for user database");
    return ELoadResult::UnknownFormat;
  }

  for (;;) {
    std::string name;
    if (!file.ReadString(name)) break;
    int32_t kind = 0;
    if (!file.ReadInt32(kind)) break;
    CUser* record = CUser::CreateUser(name, kind);
    if (record) {
      record->Commit();
      if (!ReadRecordFields(file, *record, version)) break;
    } else {
      // A repeated name (or an unknown kind) is skipped; the records after it still load.
      CUser scratch(name, kind);
      if (!ReadRecordFields(file, scratch, version)) break;
    }
  }
  file.Close();

  if (!CUser::FirstDefault()) {
    CUser::FreeAll();
    Log(LC_ERROR, "Unknown file format for user database");
    return ELoadResult::UnknownFormat;
  }
  Log(LC_DEBUG, "User database loaded OK.");
  CUser::ResolveAll();
  return ELoadResult::Loaded;
}

CUserDbFile::ECheck CUserDbFile::Check(const std::string& winPath) {
  CScrambledFile file;
  if (!file.Open(winPath, CScrambledFile::ModeRead)) return ECheck::Unusable;
  char header[HEADER_BYTES] = {};
  int version = 0;
  if (file.Read(header, sizeof header) == sizeof header) version = ParseHeader(header, sizeof header);
  if (version == 0) return ECheck::Unusable;
  bool hasDefault = false;
  for (;;) {
    std::string name;
    ENameRead next = ReadRecordName(file, name);
    if (next == ENameRead::End) break;
    int32_t kind = 0;
    CUser scratch(name, KIND_USER);
    if (next == ENameRead::Cut || !file.ReadInt32(kind) || !ReadRecordFields(file, scratch, version))
      return hasDefault ? ECheck::CutShort : ECheck::Unusable;
    hasDefault = hasDefault || kind == KIND_DEFAULT;
  }
  return hasDefault ? ECheck::Complete : ECheck::Unusable;
}

bool CUserDbFile::LoadForServer() {
  ELoadResult result = Load(true);
  return result == ELoadResult::Loaded || result == ELoadResult::Created || result == ELoadResult::Recovered;
}

bool CUserDbFile::Save() {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  m_SaveFailure.clear();
  // The whole file is built in memory first: nothing on disk changes until it is complete.
  CScrambledFile file;
  file.OpenMemory();
  char header[HEADER_BYTES] = {};
  std::snprintf(header, sizeof header, "%s %04d", MAGIC, VERSION);
  bool ok = file.Write(header, sizeof header);
  for (int kind = KIND_USER; kind <= KIND_DEFAULT; ++kind)
    for (const CUser* record : CUser::Records(kind)) ok = WriteRecord(file, *record) && ok;
  ok = file.Close() && ok;
  platform::EReplaceResult result = ok ? platform::ReplaceFileKeepingBackup(m_Path, file.Memory(), TempPath(),
                                                                           BackupPath(), FILE_MODE)
                                       : platform::EReplaceResult::CannotWriteTemporary;
  if (result == platform::EReplaceResult::Done) {
    Log(LC_DEBUG, "CUser::Save(): User database flushed.");
    return true;
  }
  m_SaveFailure = FailureText(result, platform::GetLastFsError());
  Log(LC_ERROR, m_SaveFailure);
  return false;
}

std::string CUserDbFile::FailureText(platform::EReplaceResult result, int winError) const {
  switch (result) {
    case platform::EReplaceResult::CannotCreateTemporary:
      return "Unable to open user database file. Skipping update.";
    case platform::EReplaceResult::CannotKeepBackup:
      return StringPrintf("CUser::Save(): Unable to keep the backup %s (error %d). Skipping update.",
                          BackupPath().c_str(), winError);
    case platform::EReplaceResult::CannotReplace:
      return StringPrintf("CUser::Save(): Unable to replace user database %s (error %d). Skipping update.",
                          m_Path.c_str(), winError);
    case platform::EReplaceResult::CannotFlushFolder:
      return StringPrintf(
          "CUser::Save(): User database %s written, but its folder could not be flushed to disk (error %d).",
          m_Path.c_str(), winError);
    default:
      return "CUser::Save(): Unable to write user database file. Skipping update.";
  }
}
