/*
 * Checks how the user database is written and read. CUser::Save writes through a temporary file
 * and keeps the previous file as .bak. CUserDbFile::Load and CUser::Load read it back, and they
 * create, recover or refuse when the file is missing or unknown. DbHost names the file inside
 * m_Dir, so tests compare its bytes on the host. WriteRaw hand-builds files of older versions or
 * odd content, and FillEveryField with ExpectSameRecord checks that a round trip keeps every
 * field.
 */
#include "accounts/UserDbFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "AccountsTestSupport.h"
#include "accounts/ScrambledFile.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class UserDbFileTest : public CAccountsTest {
 protected:
  std::string DbHost() const { return m_Dir.Host() + "/VezOvazor.dat"; }

  // Writes a scrambled file made of a header text and what `body` writes.
  template <typename Body>
  void WriteRaw(const std::string& headerText, Body body) {
    CScrambledFile f;
    ASSERT_TRUE(f.Open(CUserDbFile::DEFAULT_PATH, CScrambledFile::ModeWrite));
    // The header is HEADER_BYTES long. The text is copied in and the rest stays zero, and a longer
    // text is cut.
    char header[CUserDbFile::HEADER_BYTES] = {};
    std::memcpy(header, headerText.data(), std::min(headerText.size(), sizeof header));
    f.Write(header, sizeof header);
    body(f);
    ASSERT_TRUE(f.Close());
  }

  CTempFolder m_Dir;
};

// Every field set to a value of its own, so a swapped or skipped field shows.
void FillEveryField(CUser& u) {
  // n starts at 100 and each int field takes the next value, so two swapped fields differ. The Kb
  // counters start at 4000000000, above the int32 range, to check that such values survive.
  int32_t n = 100;
  u.m_LoginPermission = 1;
  u.m_Protected = 1;
  u.m_Created = 11;
  u.m_FirstLogin = 12;
  u.m_LastLogin = 13;
  for (int s = 0; s < STAT_SLOTS; ++s)
    for (int d = 0; d < 2; ++d) {
      u.m_StatFiles[s][d] = static_cast<uint32_t>(1000 + s * 2 + d);
      u.m_StatKb[s][d] = 4000000000u + static_cast<uint32_t>(s * 2 + d);
    }
  u.m_Security = {"pw", "Guest", "staff", n++, n++, n++, n++, n++, n++, n++, n++};
  u.m_Greeting = {n++, "hello\r\nthere"};
  SHistoryPage& h = u.m_History;
  for (int32_t* f : {&h.m_DownloadFailed, &h.m_DownloadKb, &h.m_FailedSequence, &h.m_FailedTotal,
                     &h.m_FailLimitSequence, &h.m_Logins, &h.m_UploadFailed, &h.m_UploadKb, &h.m_UploadFiles,
                     &h.m_FailLimitTotal, &h.m_DownloadFiles, &h.m_Spare, &h.m_MaxIdleMinutes, &h.m_MaxLoginsAccount,
                     &h.m_MaxLoginsIp, &h.m_TimeLimitMinutes})
    *f = n++;
  h.m_Summary = "summary";
  u.m_Personal = {"Caption", "memo", "Real"};
  u.m_Access = {"1.2.3.*", "*.*.*.*", n++};
  u.m_Banned = {n++, "*.exe", "*.txt"};
  u.m_Paths.Clear();
  SStoredPathFields f;
  f.m_Read = 1;
  f.m_Root = 1;
  f.m_Recursive = 1;
  // Two path entries, one a root and one mapped with an alias, so the order and the alias are
  // checked too.
  u.m_Paths.InsertStored("C:\\ftp", "", f);
  SStoredPathFields m;
  m.m_Mapping = 1;
  m.m_Write = 0;
  u.m_Paths.InsertStored("D:\\pub", "pub", m);
}

void ExpectSameRecord(const CUser& a, const CUser& b) {
  EXPECT_EQ(a.m_Name, b.m_Name);
  EXPECT_EQ(a.m_Kind, b.m_Kind);
  EXPECT_EQ(a.m_LoginPermission, b.m_LoginPermission);
  EXPECT_EQ(a.m_Protected, b.m_Protected);
  EXPECT_EQ(a.m_Created, b.m_Created);
  EXPECT_EQ(a.m_FirstLogin, b.m_FirstLogin);
  EXPECT_EQ(a.m_LastLogin, b.m_LastLogin);
  EXPECT_EQ(std::memcmp(a.m_StatFiles, b.m_StatFiles, sizeof a.m_StatFiles), 0);
  EXPECT_EQ(std::memcmp(a.m_StatKb, b.m_StatKb, sizeof a.m_StatKb), 0);
  const SSecurityPage &s = a.m_Security, &t = b.m_Security;
  EXPECT_EQ(std::tie(s.m_Password, s.m_ClassName, s.m_GroupName, s.m_PasswordDisabled, s.m_EmailPassword, s.m_RatioMode,
                     s.m_ValidateEmail, s.m_RatioForEach, s.m_RatioPut, s.m_RatioUnit, s.m_PasswordType),
            std::tie(t.m_Password, t.m_ClassName, t.m_GroupName, t.m_PasswordDisabled, t.m_EmailPassword, t.m_RatioMode,
                     t.m_ValidateEmail, t.m_RatioForEach, t.m_RatioPut, t.m_RatioUnit, t.m_PasswordType));
  EXPECT_EQ(a.m_Greeting.m_DeleteWhenSent, b.m_Greeting.m_DeleteWhenSent);
  EXPECT_EQ(a.m_Greeting.m_Greeting, b.m_Greeting.m_Greeting);
  const SHistoryPage &h = a.m_History, &i = b.m_History;
  EXPECT_EQ(std::tie(h.m_DownloadFailed, h.m_DownloadKb, h.m_FailedSequence, h.m_FailedTotal, h.m_FailLimitSequence,
                     h.m_Logins, h.m_Summary, h.m_UploadFailed, h.m_UploadKb, h.m_UploadFiles, h.m_FailLimitTotal,
                     h.m_DownloadFiles, h.m_Spare, h.m_MaxIdleMinutes, h.m_MaxLoginsAccount, h.m_MaxLoginsIp,
                     h.m_TimeLimitMinutes),
            std::tie(i.m_DownloadFailed, i.m_DownloadKb, i.m_FailedSequence, i.m_FailedTotal, i.m_FailLimitSequence,
                     i.m_Logins, i.m_Summary, i.m_UploadFailed, i.m_UploadKb, i.m_UploadFiles, i.m_FailLimitTotal,
                     i.m_DownloadFiles, i.m_Spare, i.m_MaxIdleMinutes, i.m_MaxLoginsAccount, i.m_MaxLoginsIp,
                     i.m_TimeLimitMinutes));
  EXPECT_EQ(std::tie(a.m_Personal.m_Caption, a.m_Personal.m_Memo, a.m_Personal.m_RealName),
            std::tie(b.m_Personal.m_Caption, b.m_Personal.m_Memo, b.m_Personal.m_RealName));
  EXPECT_EQ(std::tie(a.m_Access.m_AllowMasks, a.m_Access.m_DenyMasks, a.m_Access.m_Absolute),
            std::tie(b.m_Access.m_AllowMasks, b.m_Access.m_DenyMasks, b.m_Access.m_Absolute));
  EXPECT_EQ(std::tie(a.m_Banned.m_DenyDupes, a.m_Banned.m_UnwantedFiles, a.m_Banned.m_WantedFiles),
            std::tie(b.m_Banned.m_DenyDupes, b.m_Banned.m_UnwantedFiles, b.m_Banned.m_WantedFiles));
  // Compares path entries in order, with all their flags through Word().
  ASSERT_EQ(a.m_Paths.Entries().size(), b.m_Paths.Entries().size());
  for (size_t k = 0; k < a.m_Paths.Entries().size(); ++k) {
    EXPECT_EQ(a.m_Paths.Entries()[k]->m_Path, b.m_Paths.Entries()[k]->m_Path);
    EXPECT_EQ(a.m_Paths.Entries()[k]->m_Alias, b.m_Paths.Entries()[k]->m_Alias);
    EXPECT_EQ(a.m_Paths.Entries()[k]->m_Flags.Word(), b.m_Paths.Entries()[k]->m_Flags.Word());
  }
}

TEST_F(UserDbFileTest, MissingFileCreatesBuiltInsAndAReadableDatabase) {
  CUser::FreeAll();
  // Load(true) on a missing file creates the built-in records, four classes among them, and logs
  // at level 'S'.
  EXPECT_EQ(CUserDbFile().Load(true), ELoadResult::Created);
  EXPECT_TRUE(m_Log.Has("Unable to open user database. Autocreating new file.", 'S'));
  EXPECT_EQ(CUser::Records(KIND_CLASS).size(), 4u);
  // The third entry of the default set is the server's own folder, denied.
  const SPathEntry* own = CUser::FirstDefault()->m_Paths.FindPath(m_Dir.Win());
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->m_Flags.m_Deny);
  // A new installation that stops before its first timed save still starts next time.
  CUser::FreeAll();
  // Load(true) wrote the new file when it created it, so this load finds it and reads back the one
  // user.
  EXPECT_EQ(CUserDbFile().Load(true), ELoadResult::Loaded);
  EXPECT_EQ(CUser::Records(KIND_USER).size(), 1u);
}

TEST_F(UserDbFileTest, RoundTripKeepsEveryFieldOfEveryKind) {
  for (int32_t kind = KIND_USER; kind <= KIND_DEFAULT; ++kind) {
    CUser* r = CUser::CreateUser("full", kind);
    FillEveryField(*r);
    r->Commit();
  }
  ASSERT_TRUE(CUser::Save());
  EXPECT_TRUE(m_Log.Has("CUser::Save(): User database flushed.", 'D'));
  // Keep copies of what was written, then read the file back.
  std::vector<std::unique_ptr<CUser>> before;
  // Builds the copies afresh rather than taking them from the saved records, so they hold exactly
  // what FillEveryField writes.
  for (int32_t kind = KIND_USER; kind <= KIND_DEFAULT; ++kind) {
    auto copy = std::make_unique<CUser>("full", kind);
    FillEveryField(*copy);
    before.push_back(std::move(copy));
  }
  CUser::FreeAll();
  ASSERT_EQ(CUserDbFile().Load(false), ELoadResult::Loaded);
  EXPECT_TRUE(m_Log.Has("User database loaded OK.", 'D'));
  for (int32_t kind = KIND_USER; kind <= KIND_DEFAULT; ++kind) {
    SCOPED_TRACE(kind);
    CUser* r = CUser::FindUser("full", kind);
    ASSERT_NE(r, nullptr);
    // Resolving after the load normalises the group and class names of users; compare as stored.
    r->m_Security.m_GroupName = "staff";
    r->m_Security.m_ClassName = "Guest";
    // before is indexed by kind, in the order it was filled.
    ExpectSameRecord(*before[static_cast<size_t>(kind)], *r);
  }
  // Default records sort without regard to case; in byte order 'S' would come before 'f'.
  EXPECT_EQ(CUser::Records(KIND_DEFAULT).front()->m_Name, "full");  // "full" < "System"
}

TEST_F(UserDbFileTest, SaveRotatesThroughTmpAndBak) {
  // The first save becomes .bak when the second runs, the new file differs, and the temporary file
  // is gone afterwards.
  ASSERT_TRUE(CUser::Save());
  std::string first = ReadHostFile(DbHost());
  AddUser("second");
  ASSERT_TRUE(CUser::Save());
  EXPECT_EQ(ReadHostFile(DbHost() + ".bak"), first);
  EXPECT_NE(ReadHostFile(DbHost()), first);
  EXPECT_FALSE(std::filesystem::exists(DbHost() + ".tmp"));
}

TEST_F(UserDbFileTest, SaveThatCannotCreateTheTemporaryFileLeavesTheDatabase) {
  ASSERT_TRUE(CUser::Save());
  std::string before = ReadHostFile(DbHost());
  std::filesystem::create_directory(DbHost() + ".tmp");  // the temporary name is taken by a folder
  AddUser("lost");
  // The save fails before it touches the database, which keeps its old bytes.
  EXPECT_FALSE(CUser::Save());
  EXPECT_TRUE(m_Log.Has("Unable to open user database file. Skipping update.", 'E'));
  EXPECT_EQ(ReadHostFile(DbHost()), before);
}

TEST_F(UserDbFileTest, SavedFilesAreReadableByTheOwnerOnly) {
  ASSERT_TRUE(CUser::Save());
  std::filesystem::permissions(DbHost(), std::filesystem::perms(0644));  // as saved before
  AddUser("second");
  ASSERT_TRUE(CUser::Save());
  // Both the new file and the backup come out as 0600, whatever mode the old file had.
  for (const std::string& path : {DbHost(), DbHost() + ".bak"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
  }
}

TEST_F(UserDbFileTest, SaveThatCannotKeepTheBackupIsReportedAndChangesNothing) {
  ASSERT_TRUE(CUser::Save());
  std::string before = ReadHostFile(DbHost());
  // A non-empty folder at the backup name cannot be replaced. The save reports ERROR_ACCESS_DENIED
  // and leaves the database as it was, with no temporary file.
  std::filesystem::create_directories(DbHost() + ".bak/inside");
  AddUser("lost");
  EXPECT_FALSE(CUser::Save());
  EXPECT_TRUE(m_Log.Has(StringPrintf("CUser::Save(): Unable to keep the backup .\\VezOvazor.dat.bak (error %d). "
                                     "Skipping update.",
                                     ERROR_ACCESS_DENIED),
                        'E'))
      << m_Log.Text();
  EXPECT_EQ(ReadHostFile(DbHost()), before);
  EXPECT_FALSE(std::filesystem::exists(DbHost() + ".tmp"));
}

// A missing database is put back from the file a cut save left, never created anew over them:
// the first save of a new database would have replaced the backup, and every account was gone.
TEST_F(UserDbFileTest, MissingDatabaseIsRecoveredFromItsTemporaryOrBackupFile) {
  AddUser("old");
  ASSERT_TRUE(CUser::Save());
  const std::string oldFile = ReadHostFile(DbHost());
  AddUser("new");
  ASSERT_TRUE(CUser::Save());
  const std::string newFile = ReadHostFile(DbHost());
  // Cuts the last 600 bytes, giving a temporary file that cannot be read whole.
  const std::string cutFile = newFile.substr(0, newFile.size() - 600);
  auto put = [&](const std::string& suffix, const std::string& content) {
    // Empty content writes nothing, so '' stands for an absent file.
    if (!content.empty()) std::ofstream(DbHost() + suffix, std::ios::binary) << content;
  };
  // A complete .tmp wins over .bak, and a cut .tmp falls back to .bak. A cut .tmp alone leads to a
  // new database, and an unreadable .bak stops the load with nothing created.
  struct {
    const char* m_What;
    std::string m_Tmp;
    std::string m_Bak;
    ELoadResult m_Result;
    const char* m_From;     // the file put back, or null
    const char* m_Account;  // the newest account the load holds, or null
  } const cases[] = {
      {"cut between two renames", newFile, oldFile, ELoadResult::Recovered, ".tmp", "new"},
      {"temporary file cut short", cutFile, oldFile, ELoadResult::Recovered, ".bak", "old"},
      {"only the backup", "", oldFile, ELoadResult::Recovered, ".bak", "old"},
      {"only a cut temporary file", cutFile, "", ELoadResult::Created, nullptr, nullptr},
      {"unreadable backup", "", "not a database at all", ELoadResult::CannotRead, nullptr, nullptr},
  };
  // Each case starts with none of the three files and writes only the ones it names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_What);
    for (const char* suffix : {"", ".tmp", ".bak"}) std::filesystem::remove(DbHost() + suffix);
    put(".tmp", c.m_Tmp);
    put(".bak", c.m_Bak);
    m_Log.Clear();
    EXPECT_EQ(CUserDbFile().Load(false), c.m_Result);
    if (c.m_From) {
      EXPECT_TRUE(m_Log.Has(std::string("CUser::Load(): User database .\\VezOvazor.dat was missing. Recovered it "
                                        "from .\\VezOvazor.dat") +
                                c.m_From + ".",
                            'S'))
          << m_Log.Text();
      EXPECT_EQ(ReadHostFile(DbHost()), std::string(c.m_From) == ".tmp" ? newFile : oldFile);
      EXPECT_EQ(ReadHostFile(DbHost() + ".bak"), oldFile);  // the backup stays
    }
    if (c.m_Account) {
      EXPECT_NE(CUser::FindUser(c.m_Account, KIND_USER), nullptr);
      // 'new' is found only when the .tmp was used.
      EXPECT_EQ(CUser::FindUser("new", KIND_USER) != nullptr, std::string(c.m_Account) == "new");
    }
    if (c.m_Result == ELoadResult::CannotRead) {
      EXPECT_TRUE(m_Log.Has("CUser::Load(): User database .\\VezOvazor.dat is missing and its backup "
                            ".\\VezOvazor.dat.bak cannot be read. Nothing is created over it.",
                            'E'));
      EXPECT_FALSE(std::filesystem::exists(DbHost()));
      // After a refused load no default set exists.
      EXPECT_TRUE(CUser::Records(KIND_DEFAULT).empty());
    }
  }
}

TEST_F(UserDbFileTest, UnknownFormatsAreRefusedAndLeftAlone) {
  struct {
    const char* m_What;
    std::string m_Header;
    bool m_WithDefault;
  } const cases[] = {
      {"wrong magic", "Other file version 0006", true},
      {"no version", "Ombrase file version", true},
      {"future version", "Ombrase file version 0007", true},
      {"no default set", "Ombrase file version 0006", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_What);
    // Each file holds a user record, plus a default record except in the last case. A header with
    // other text, without a version number or with version 0007, or a file without a default set,
    // makes Load fail, load no users and leave the file unchanged.
    WriteRaw(c.m_Header, [&](CScrambledFile& f) {
      CUser user("u", KIND_USER);
      CUserDbFile::WriteRecord(f, user);
      if (c.m_WithDefault) {
        CUser def("System", KIND_DEFAULT);
        CUserDbFile::WriteRecord(f, def);
      }
    });
    std::string before = ReadHostFile(DbHost());
    m_Log.Clear();
    EXPECT_FALSE(CUser::Load());
    EXPECT_TRUE(m_Log.Has("Unknown file format for user database"));
    EXPECT_TRUE(CUser::Records(KIND_USER).empty());
    EXPECT_EQ(ReadHostFile(DbHost()), before);
  }
}

TEST_F(UserDbFileTest, VersionFourKeepsNewRecordValuesForLaterFields) {
  // Version 4 lacks the password type, the IP and time limits and the wanted files. Those keep a
  // new record's values: PASSWORD_PLAIN, 0 and an empty list.
  WriteRaw("Ombrase file version 0004", [](CScrambledFile& f) {
    f.WriteString("old");
    f.WriteInt32(KIND_DEFAULT);
    for (int32_t v : {0, 1, 10, 20, 30}) f.WriteInt32(v);
    for (int i = 0; i < 2 * 2 * STAT_SLOTS; ++i) f.WriteInt32(i);
    f.WriteInt32(0);  // empty path list
    for (const char* s : {"pw", "Visitor", " [use default]"}) f.WriteString(s);
    for (int32_t v : {0, 0, 3, 0, 1, 1, 0}) f.WriteInt32(v);  // no password type before version 6
    f.WriteInt32(0);
    f.WriteString("greet");
    for (int32_t v : {1, 2, 3, 4, 5, 6}) f.WriteInt32(v);
    f.WriteString("sum");
    for (int32_t v : {7, 8, 9, 10, 11, 12, 13, 14}) f.WriteInt32(v);  // no IP limit, no time limit
    for (const char* s : {"cap", "memo", "real", "1.*.*.*", "2.*.*.*"}) f.WriteString(s);
    f.WriteInt32(1);  // absolute
    f.WriteInt32(1);  // deny dupes
    f.WriteString("*.exe");  // no wanted files before version 5
  });
  ASSERT_TRUE(CUser::Load());
  CUser* r = CUser::FindUser("old", KIND_DEFAULT);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_Security.m_PasswordType, PASSWORD_PLAIN);
  // The last two of the eight ints, 13 and 14, land in the idle and per-account limits.
  EXPECT_EQ(r->m_History.m_MaxIdleMinutes, 13);
  EXPECT_EQ(r->m_History.m_MaxLoginsAccount, 14);
  EXPECT_EQ(r->m_History.m_MaxLoginsIp, 0);
  EXPECT_EQ(r->m_History.m_TimeLimitMinutes, 0);
  EXPECT_EQ(r->m_Banned.m_UnwantedFiles, "*.exe");
  EXPECT_EQ(r->m_Banned.m_WantedFiles, "");
  EXPECT_EQ(r->m_Access.m_Absolute, 1);
  // Files come first as 2*STAT_SLOTS values and then the Kb values, so m_StatKb[0][1] holds value
  // 2*STAT_SLOTS+1.
  EXPECT_EQ(r->m_StatKb[0][1], static_cast<uint32_t>(2 * STAT_SLOTS + 1));
  EXPECT_TRUE(r->m_Paths.Entries().empty());
}

TEST_F(UserDbFileTest, VersionThreeConvertsBytesToKilobytes) {
  WriteRaw("Ombrase file version 0003", [](CScrambledFile& f) {
    f.WriteString("System");
    f.WriteInt32(KIND_DEFAULT);
    for (int32_t v : {0, 1, 10, 20, 30}) f.WriteInt32(v);
    for (int i = 0; i < 2 * STAT_SLOTS; ++i) f.WriteInt32(5);
    // Version 3 stored byte counts, which are rounded up to whole KB: 1 byte gives 1, 1024 gives 1
    // and 1025 gives 2.
    for (int i = 0; i < 2 * STAT_SLOTS; ++i) f.WriteInt32(i == 0 ? 1 : (i == 1 ? 1024 : 1025));
    f.WriteInt32(0);
    for (const char* s : {"", "", ""}) f.WriteString(s);
    for (int32_t v : {0, 0, 3, 0, 1, 1, 0}) f.WriteInt32(v);
    f.WriteInt32(0);
    f.WriteString("");
    for (int32_t v : {0, 2047, 0, 0, 0, 0}) f.WriteInt32(v);  // download "KB" 2047 bytes
    f.WriteString("");
    for (int32_t v : {0, 4096, 0, 0, 0, 0, 0, 0}) f.WriteInt32(v);  // upload "KB" 4096 bytes
  });
  ASSERT_TRUE(CUser::Load());
  CUser* r = CUser::FirstDefault();
  EXPECT_EQ(r->m_StatKb[0][0], 1u);  // rounded up
  EXPECT_EQ(r->m_StatKb[0][1], 1u);
  EXPECT_EQ(r->m_StatKb[1][0], 2u);
  EXPECT_EQ(r->m_StatFiles[0][0], 5u);
  EXPECT_EQ(r->m_History.m_DownloadKb, 1);  // rounded down
  EXPECT_EQ(r->m_History.m_UploadKb, 4);
}

TEST_F(UserDbFileTest, FileCutShortLoadsWhatIsThere) {
  ASSERT_TRUE(CUser::Save());
  // The second save holds the user's 77 logins and the default set's memo.
  CUser* bob = AddUser("bob");
  bob->m_History.m_Logins = 77;
  CUser::FirstDefault()->m_Personal.m_Memo = "saved memo";
  ASSERT_TRUE(CUser::Save());
  std::string whole = ReadHostFile(DbHost());
  // Cut inside the last record (the first default set, written last): keep its name, kind and
  // a few fields.
  std::string cut = whole.substr(0, whole.size() - 600);
  std::ofstream(DbHost(), std::ios::binary | std::ios::trunc) << cut;
  ASSERT_TRUE(CUser::Load());
  ASSERT_NE(CUser::FindUser("bob", KIND_USER), nullptr);
  EXPECT_EQ(CUser::FindUser("bob", KIND_USER)->m_History.m_Logins, 77);
  CUser* system = CUser::FindUser("System", KIND_DEFAULT);
  ASSERT_NE(system, nullptr);
  // Not read: a new record's values.
  EXPECT_EQ(system->m_Personal.m_Memo, "");
  EXPECT_EQ(system->m_Paths.Entries().size(), 1u);
}

TEST_F(UserDbFileTest, DeletedOnlyDefaultSetCannotBeReadBack) {
  CUser::DeleteUser("System", KIND_DEFAULT);
  // With its only default set deleted, the saved file is refused on load, like a file that has no
  // default set.
  ASSERT_TRUE(CUser::Save());
  EXPECT_FALSE(CUser::Load());
  EXPECT_TRUE(m_Log.Has("Unknown file format for user database"));
}

TEST_F(UserDbFileTest, RepeatedRecordIsSkippedAndLaterRecordsLoad) {
  WriteRaw("Ombrase file version 0006", [](CScrambledFile& f) {
    CUser first("dup", KIND_USER);
    first.m_History.m_Logins = 1;
    CUser second("DUP", KIND_USER);
    second.m_History.m_Logins = 2;
    CUser after("zz", KIND_USER);
    CUser def("System", KIND_DEFAULT);
    for (CUser* u : {&first, &second, &after, &def}) CUserDbFile::WriteRecord(f, *u);
  });
  // 'DUP' repeats 'dup' without regard to case. The load keeps the first record, with 1 login,
  // skips the second and goes on to 'zz'.
  ASSERT_TRUE(CUser::Load());
  EXPECT_EQ(CUser::FindUser("dup", KIND_USER)->m_History.m_Logins, 1);
  EXPECT_NE(CUser::FindUser("zz", KIND_USER), nullptr);
}

TEST_F(UserDbFileTest, ReplacePathOptionsApplyWhileLoadingPaths) {
  CScrambledFile f;
  ASSERT_TRUE(f.Open(CUserDbFile::DEFAULT_PATH, CScrambledFile::ModeWrite));
  CFileAccessTab tab;
  tab.Clear();
  SStoredPathFields fields;
  for (const char* p : {"D:\\pub", "d:\\x", "F:\\keep"}) tab.InsertStored(p, "", fields);
  // Save writes the table on its own, with no database header, for Load to read back directly.
  tab.Save(f);
  ASSERT_TRUE(f.Close());
  struct {
    const char* m_To;
    std::vector<std::string> m_Paths;
  } const cases[] = {{"E:\\", {"E:\\pub", "E:\\x", "F:\\keep"}}, {"", {"F:\\keep"}}};
  for (const auto& c : cases) {
    CScrambledFile in;
    ASSERT_TRUE(in.Open(CUserDbFile::DEFAULT_PATH, CScrambledFile::ModeRead));
    CFileAccessTab loaded;
    loaded.Clear();
    m_Log.Clear();
    EXPECT_TRUE(loaded.Load(in, "D:\\", c.m_To));
    std::vector<std::string> paths;
    for (const auto& e : loaded.Entries()) paths.push_back(e->m_Path);
    EXPECT_EQ(paths, c.m_Paths);
    if (*c.m_To) {
      EXPECT_TRUE(m_Log.Has("CFileAccessTab::Load() - Path 'D:\\pub' is modified to 'E:\\pub'", 'S'));
    }
  }
}

}  // namespace
