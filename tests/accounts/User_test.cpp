/*
 * Tests of the account records of every kind (user, group, class and default set) and of how a
 * user's effective settings come from walking its own record, then its group, then its class and
 * lastly the default set. The fixture clears two server switches, adds the user "bob" and keeps
 * pointers to the built-in "ftp" group and "System" default set. It restores the saved options
 * afterwards. Tests cover creation, lookup, deletion and the hold/release lifetime, then the
 * inherited permissions, limits and ratios. The rest check passwords, counters, statistics slots
 * and greetings.
 */
#include "accounts/User.h"

#include <gtest/gtest.h>

#include "AccountsTestSupport.h"
#include "host/Options.h"

namespace {

// Fixture shared by every test here; m_User, m_Group and m_System are the three levels most tests
// change to see which one wins.
class UserTest : public CAccountsTest {
 protected:
  void SetUp() override {
    CAccountsTest::SetUp();
    // The whole options object is copied so that TearDown can undo any switch a test sets,
    // whichever ones it touches.
    m_SavedOptions = Options();
    // With both switches at 0, IsLoginPermitted depends on the records alone unless a test sets a
    // switch itself.
    Options().m_CkNoAnon = 0;
    Options().m_CkNoLogin = 0;
    m_User = AddUser("bob");
    m_Group = Record("ftp", KIND_GROUP);
    m_System = Record("System", KIND_DEFAULT);
  }
  void TearDown() override {
    Options() = m_SavedOptions;
    CAccountsTest::TearDown();
  }
  // Looks up a built-in class by name, so tests reach "Guest", "User" or "Visitor" without
  // repeating KIND_CLASS.
  CUser* Class(const std::string& name) { return Record(name, KIND_CLASS); }

  COptions m_SavedOptions;
  CUser* m_User = nullptr;
  CUser* m_Group = nullptr;
  CUser* m_System = nullptr;
};

// Each row gives a built-in's name, kind, expected idle minutes and login permission; every
// built-in must exist and be protected.
TEST_F(UserTest, BuiltInsAreMadeInOrderAndProtected) {
  struct {
    const char* m_Name;
    int32_t m_Kind;
    int32_t m_Idle;
    int32_t m_Login;
  } const expected[] = {{"System", KIND_DEFAULT, 5, 0}, {"Visitor", KIND_CLASS, 5, 2}, {"Guest", KIND_CLASS, 15, 2},
                        {"User", KIND_CLASS, 30, 2},    {"Sysadmin", KIND_CLASS, 120, 2}, {"ftp", KIND_GROUP, 0, 2},
                        {"anonymous", KIND_USER, 0, 1}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.m_Name);
    CUser* r = Record(e.m_Name, e.m_Kind);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_Protected, 1);
    EXPECT_EQ(r->m_History.m_MaxIdleMinutes, e.m_Idle);
    EXPECT_EQ(r->m_LoginPermission, e.m_Login);
    // The default set starts with three path entries and every other built-in with one.
    EXPECT_EQ(r->m_Paths.Entries().size(), e.m_Kind == KIND_DEFAULT ? 3u : 1u);
  }
  // The default set names "Visitor" as its class, which is where a user ends up when no level
  // names a class.
  EXPECT_EQ(m_System->m_Security.m_ClassName, "Visitor");
  EXPECT_EQ(Record("anonymous", KIND_USER)->m_Security.m_EmailPassword, 1);
  // Classes are kept in name order whatever the creation order was.
  std::vector<std::string> classes;
  // Records returns a kind's records sorted by name, so the order is Guest, Sysadmin, User,
  // Visitor.
  for (CUser* c : CUser::Records(KIND_CLASS)) classes.push_back(c->m_Name);
  EXPECT_EQ(classes, (std::vector<std::string>{"Guest", "Sysadmin", "User", "Visitor"}));
}

TEST_F(UserTest, CreateRefusesExistingNameOfTheKindInAnyCase) {
  // Names compare without case, so "GUEST" collides with the built-in class "Guest" and creation
  // returns null.
  EXPECT_EQ(CUser::CreateUser("GUEST", KIND_CLASS), nullptr);
  // The logged message at level 'D' is matched character for character.
  EXPECT_TRUE(m_Log.Has("CreateUser(): Can't create an exiting user.", 'D'));
  // The same name in another kind is another record.
  EXPECT_NE(CUser::CreateUser("Guest", KIND_USER), nullptr);
  // An empty name is refused as well.
  EXPECT_EQ(CUser::CreateUser("", KIND_USER), nullptr);
}

TEST_F(UserTest, FindSkipsUncommittedUnlessAsked) {
  // A newly created record stays hidden from FindUser until ResolveLinks commits it; passing true
  // finds it earlier.
  CUser* fresh = CUser::CreateUser("carol", KIND_USER);
  EXPECT_EQ(CUser::FindUser("CAROL", KIND_USER), nullptr);
  EXPECT_EQ(CUser::FindUser("CAROL", KIND_USER, true), fresh);
  fresh->ResolveLinks();
  EXPECT_EQ(CUser::FindUser("carol", KIND_USER), fresh);
}

TEST_F(UserTest, CreateWithCopyTakesSettingsButNotCounters) {
  m_User->m_Security.m_Password = "pw";
  m_User->m_History.m_MaxIdleMinutes = 42;
  m_User->m_History.m_Logins = 9;
  m_User->m_Access.m_DenyMasks = "1.2.3.4";
  std::string from = "bob";
  // The source record is named through a pointer to its name; settings are copied while counters
  // such as m_Logins start at 0.
  CUser* copy = CUser::CreateUser("dave", KIND_USER, &from);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_Name, "dave");
  EXPECT_EQ(copy->m_Security.m_Password, "pw");
  EXPECT_EQ(copy->m_History.m_MaxIdleMinutes, 42);
  EXPECT_EQ(copy->m_History.m_Logins, 0);
  EXPECT_EQ(copy->m_Access.m_DenyMasks, "1.2.3.4");
}

// Deleting a group sends its members to "ftp", rewriting both the link and the stored group name.
TEST_F(UserTest, DeleteLogsAndDeletingTheGroupMovesUsersToFtp) {
  CUser* staff = CUser::CreateUser("staff", KIND_GROUP);
  staff->ResolveLinks();
  m_User->m_Security.m_GroupName = "staff";
  m_User->ResolveLinks();
  EXPECT_EQ(m_User->GroupLink(), staff);

  EXPECT_TRUE(CUser::DeleteUser("STAFF", KIND_GROUP));
  // The group deletion is logged at level 'S' with this exact text.
  EXPECT_TRUE(m_Log.Has("Group staff. is deleted", 'S'));
  EXPECT_EQ(m_User->GroupLink(), m_Group);
  EXPECT_EQ(m_User->m_Security.m_GroupName, "ftp");

  // Deleting a name that does not exist returns false and logs a warning at level 'W'.
  EXPECT_FALSE(CUser::DeleteUser("nobody", KIND_USER));
  EXPECT_TRUE(m_Log.Has("Failed to delete user nobody.", 'W'));
}

TEST_F(UserTest, WithoutFtpTheGroupNameIsEmptied) {
  // With "ftp" itself deleted there is no group to fall back to, so the link becomes null and the
  // name empty.
  CUser::DeleteUser("ftp", KIND_GROUP);
  EXPECT_EQ(m_User->GroupLink(), nullptr);
  EXPECT_EQ(m_User->m_Security.m_GroupName, "");
}

// Two holds keep the record alive after deletion even though lookup no longer finds it.
TEST_F(UserTest, DeletedHeldRecordLivesUntilLastRelease) {
  CUser::HoldUser(m_User);
  CUser::HoldUser(m_User);
  EXPECT_TRUE(CUser::DeleteUser("bob", KIND_USER));
  EXPECT_EQ(CUser::FindUser("bob", KIND_USER), nullptr);
  // Still usable by its holders (the sanitizer build catches a use after free here).
  EXPECT_EQ(m_User->m_Name, "bob");
  // After the first release one hold remains and the record still has its group link; the second
  // release ends it.
  CUser::ReleaseUser(m_User);
  EXPECT_EQ(m_User->InUseCount(), 1);
  EXPECT_EQ(m_User->GroupLink(), m_Group);
  CUser::ReleaseUser(m_User);
}

// Rename refuses a name that another user already has, with case ignored, and then re-sorts the
// list.
TEST_F(UserTest, RenameRefusesAnExistingUserAndKeepsOrder) {
  AddUser("alice");
  AddUser("zed");
  EXPECT_FALSE(m_User->RenameUser("ALICE"));
  EXPECT_TRUE(m_User->RenameUser("zzz"));
  std::vector<std::string> names;
  for (CUser* u : CUser::Records(KIND_USER)) names.push_back(u->m_Name);
  // "zzz" moves behind "zed", and the built-in "anonymous" sits among the users.
  EXPECT_EQ(names, (std::vector<std::string>{"alice", "anonymous", "zed", "zzz"}));
}

// Login permission 0 permits, 1 refuses and 2 passes the question on to the next level; when all
// four levels are 2 the user is permitted.
TEST_F(UserTest, LoginPermissionTakesTheFirstDefinedLevel) {
  CUser* guest = Class("Guest");
  m_User->m_Security.m_ClassName = "Guest";
  m_User->ResolveLinks();
  struct {
    int32_t m_User, m_Group, m_Class, m_Default;
    bool m_Permitted;
  } const cases[] = {
      {2, 2, 1, 0, false},  // class "N" decides when user and group are undefined
      {2, 2, 2, 2, true},   // nothing defined: permitted
      {0, 2, 1, 1, true},   // the user's own setting wins
      {2, 1, 0, 0, false},
      {2, 2, 2, 1, false},
  };
  for (const auto& c : cases) {
    m_User->m_LoginPermission = c.m_User;
    m_Group->m_LoginPermission = c.m_Group;
    guest->m_LoginPermission = c.m_Class;
    m_System->m_LoginPermission = c.m_Default;
    // The four levels print run together, e.g. "2210" for the fourth case.
    EXPECT_EQ(m_User->IsLoginPermitted(), c.m_Permitted) << c.m_User << c.m_Group << c.m_Class << c.m_Default;
  }
}

// anonymous is set to LOGIN_ALLOWED so that only the m_CkNoAnon switch can refuse it, while bob
// stays permitted.
TEST_F(UserTest, ServerSwitchesRefuseAnonymousAndNonAdministrators) {
  CUser* anon = Record("anonymous", KIND_USER);
  anon->m_LoginPermission = LOGIN_ALLOWED;
  Options().m_CkNoAnon = 1;
  EXPECT_FALSE(anon->IsLoginPermitted());
  EXPECT_TRUE(m_User->IsLoginPermitted());
  Options().m_CkNoAnon = 0;
  // m_CkNoLogin refuses bob until his class is the administrator class.
  Options().m_CkNoLogin = 1;
  EXPECT_FALSE(m_User->IsLoginPermitted());
  // The lower-case "sysadmin" still resolves to the built-in "Sysadmin" class because names
  // compare without case.
  m_User->m_Security.m_ClassName = "sysadmin";
  m_User->ResolveLinks();
  EXPECT_TRUE(m_User->IsSysadmin());
  EXPECT_EQ(m_User->LoginClass(), ELoginClass::Administrator);
  EXPECT_TRUE(m_User->IsLoginPermitted());
}

// An unknown class name resets the user to inherit, and the class comes from the group instead.
TEST_F(UserTest, ClassComesFromTheGroupWhenTheUserInherits) {
  m_Group->m_Security.m_ClassName = "User";
  m_User->m_Security.m_ClassName = "NoSuchClass";
  m_User->ResolveLinks();
  EXPECT_EQ(m_User->ClassLink(), Class("User"));
  // A level passed without a class is reset to inherit.
  EXPECT_EQ(m_User->m_Security.m_ClassName, USE_DEFAULT_NAME);
  // With the group inheriting as well, the class comes from the default set, which is "Visitor".
  m_Group->m_Security.m_ClassName = USE_DEFAULT_NAME;
  m_User->ResolveLinks();
  EXPECT_EQ(m_User->ClassLink(), Class("Visitor"));  // the default set's class
}

// Each limit getter walks user, group, class and default set; the cases below show which level
// answers.
TEST_F(UserTest, LimitsWalkTheLevels) {
  CUser* guest = Class("Guest");
  m_User->m_Security.m_ClassName = "Guest";
  m_User->ResolveLinks();
  // With bob, ftp, Guest and System all at 0, the idle limit comes out as 0.
  m_System->m_History.m_MaxIdleMinutes = 0;
  guest->m_History.m_MaxIdleMinutes = 0;
  EXPECT_EQ(m_User->GetIdleTimeLimit(), 0);  // all 0: the default set's value
  guest->m_History.m_MaxIdleMinutes = 15;
  EXPECT_EQ(m_User->GetIdleTimeLimit(), 15);
  m_System->m_History.m_TimeLimitMinutes = 7;
  EXPECT_EQ(m_User->GetTimeLimit(), 7);

  // The group's -3 is the first non-zero value, and a negative value counts as 0.
  m_Group->m_History.m_FailLimitSequence = -3;
  EXPECT_EQ(m_User->GetFailLimitSequence(), 0);  // first non-zero, negative counts 0
  m_User->m_History.m_FailLimitTotal = 5;
  guest->m_History.m_FailLimitTotal = 9;
  // The user's own 5 is found before the class's 9.
  EXPECT_EQ(m_User->GetFailLimitTotal(), 5);
  m_User->m_History.m_FailedSequence = -1;
  EXPECT_EQ(m_User->GetFailedSequence(), 0);

  guest->m_History.m_MaxLoginsIp = 2;
  EXPECT_EQ(m_User->GetMaxLoginsPerIp(), 2);

  // With the group's account limit at 1, one hold still counts as below the limit and a second
  // does not.
  m_Group->m_History.m_MaxLoginsAccount = 1;
  CUser::HoldUser(m_User);
  EXPECT_TRUE(m_User->IsBelowLoginLimit());
  CUser::HoldUser(m_User);
  EXPECT_FALSE(m_User->IsBelowLoginLimit());
  CUser::ReleaseUser(m_User);
  CUser::ReleaseUser(m_User);
}

// Nothing sets a ratio at first, so the mode is RATIO_NONE, the unit -1 and IsRatioInFiles empty.
TEST_F(UserTest, RatioComesFromTheFirstLevelWithAMode) {
  int32_t forEach = 0, put = 0, unit = 0;
  EXPECT_EQ(m_User->GetRatioMode(), RATIO_NONE);
  EXPECT_FALSE(m_User->IsRatioInFiles().has_value());
  EXPECT_EQ(m_User->GetRatio(forEach, put, unit), RATIO_NONE);
  EXPECT_EQ(unit, -1);

  // The group's RATIO_NORMAL is found before the default set's RATIO_SESSION; its byte unit makes
  // IsRatioInFiles false.
  m_Group->m_Security.m_RatioMode = RATIO_NORMAL;
  m_Group->m_Security.m_RatioForEach = 1;
  m_Group->m_Security.m_RatioPut = 3;
  m_Group->m_Security.m_RatioUnit = RATIO_UNIT_BYTES;
  m_System->m_Security.m_RatioMode = RATIO_SESSION;
  EXPECT_EQ(m_User->GetRatio(forEach, put, unit), RATIO_NORMAL);
  EXPECT_EQ(forEach, 1);
  EXPECT_EQ(put, 3);
  EXPECT_EQ(unit, RATIO_UNIT_BYTES);
  EXPECT_EQ(m_User->IsRatioInFiles(), std::optional<bool>(false));

  // bob's starting mode let the walk reach the group, so an explicit RATIO_NONE is a different
  // value that stops the walk at the user.
  m_User->m_Security.m_RatioMode = RATIO_NONE;  // the user's "no restrictions" wins
  EXPECT_EQ(m_User->GetRatio(forEach, put, unit), RATIO_NONE);
  EXPECT_EQ(unit, -1);
}

// "Secret" as SHA-512 crypt.
constexpr const char* kHashedSecret =
    "$6$tt8AISDYaCM4mZgH$QfVhtn2ava9ukfuvs.UHgx4W3NEZ2X9NfTRmKDGWq7xJU8c5xg7XXAHcHGe6hTuE6CvBlgLfjf1FVFh5qSx9H.";

// Plain passwords ignore case, crypt needs a 13-character stored value, and an unknown type
// refuses everything. An empty stored password is never matched, and a hash accepts only its clear
// text.
TEST_F(UserTest, PlainCryptAndHashedPasswords) {
  struct {
    int32_t m_Type;
    const char* m_Stored;
    const char* m_Given;
    bool m_Accepted;
  } const cases[] = {
      {PASSWORD_PLAIN, "Secret", "sECRET", true},  // plain ignores case
      {PASSWORD_PLAIN, "Secret", "Secret1", false},
      {PASSWORD_CRYPT, "abNANd1rDfiNc", "secret", true},
      {PASSWORD_CRYPT, "abNANd1rDfiNc", "SECRET", false},  // crypt keeps case
      {PASSWORD_CRYPT, "abNANd1rDfiNc", "", false},
      {PASSWORD_CRYPT, "abNANd1rDfiN", "secret", false},  // not 13 characters
      {7, "Secret", "Secret", false},                     // unknown type rejects all
      // An account that asks for a password never takes an empty PASS for an empty stored one.
      {PASSWORD_PLAIN, "", "", false},
      {PASSWORD_PLAIN, "", "x", false},
      {PASSWORD_HASH, "", "", false},
      {PASSWORD_HASH, kHashedSecret, "Secret", true},
      {PASSWORD_HASH, kHashedSecret, "secret", false},  // hashes keep case
      {PASSWORD_HASH, kHashedSecret, kHashedSecret, false},
      {PASSWORD_HASH, "Secret", "Secret", false},  // a plain text stored as a hash matches nothing
  };
  for (const auto& c : cases) {
    m_User->m_Security.m_PasswordType = c.m_Type;
    m_User->m_Security.m_Password = c.m_Stored;
    std::string given = c.m_Given;
    // given is a mutable string because CheckPassword may rewrite it, as the email test shows.
    EXPECT_EQ(m_User->CheckPassword(given, "host"), c.m_Accepted) << c.m_Stored << " / " << c.m_Given;
  }
  // A disabled password accepts any text.
  m_User->m_Security.m_PasswordDisabled = 1;
  std::string any = "whatever";
  EXPECT_TRUE(m_User->CheckPassword(any, "host"));
}

// A hash is handed out for checking only when the type is PASSWORD_HASH, the password is neither
// email nor disabled, and the stored value is non-empty.
TEST_F(UserTest, OnlyARequiredHashedPasswordIsCheckedSlowly) {
  m_User->m_Security.m_PasswordType = PASSWORD_HASH;
  m_User->m_Security.m_Password = kHashedSecret;
  EXPECT_EQ(m_User->PasswordHashToCheck(), std::optional<std::string>(kHashedSecret));
  m_User->m_Security.m_PasswordType = PASSWORD_PLAIN;
  EXPECT_EQ(m_User->PasswordHashToCheck(), std::nullopt);
  m_User->m_Security.m_PasswordType = PASSWORD_HASH;
  m_User->m_Security.m_EmailPassword = 1;
  EXPECT_EQ(m_User->PasswordHashToCheck(), std::nullopt);
  m_User->m_Security.m_EmailPassword = 0;
  m_User->m_Security.m_PasswordDisabled = 1;
  EXPECT_EQ(m_User->PasswordHashToCheck(), std::nullopt);
  m_User->m_Security.m_PasswordDisabled = 0;
  m_User->m_Security.m_Password.clear();
  EXPECT_EQ(m_User->PasswordHashToCheck(), std::nullopt);
}

// Without validation an email password accepts anything; with it, text before '@' is needed.
TEST_F(UserTest, EmailPasswordValidation) {
  m_User->m_Security.m_EmailPassword = 1;
  std::string text = "@x";
  EXPECT_TRUE(m_User->CheckPassword(text, "client.example"));  // not validated: anything
  m_User->m_Security.m_ValidateEmail = 1;
  struct {
    const char* m_Given;
    bool m_Accepted;
    const char* m_After;
  } const cases[] = {
      {"", false, ""}, {"@host", false, "@host"}, {"nobody", false, "nobody"},
      {"me@", true, "me@client.example"}, {"me@mail.org", true, "me@mail.org"},
  };
  for (const auto& c : cases) {
    std::string given = c.m_Given;
    EXPECT_EQ(m_User->CheckPassword(given, "client.example"), c.m_Accepted) << c.m_Given;
    EXPECT_EQ(given, c.m_After);
  }
}

// tm_year counts from 1900 and tm_mon from 0, so day 5 lands in day slot 4 and the month in
// STAT_MONTH_BASE + 2.
TEST_F(UserTest, CountersReachEveryLevelAndTheDayAndMonthSlots) {
  std::tm when{};
  when.tm_year = 124;
  when.tm_mon = 2;  // March
  when.tm_mday = 5;
  when.tm_hour = 12;
  std::time_t t = std::mktime(&when);
  struct {
    uint64_t m_Bytes;
    int32_t m_Kb;
  } const kb[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {2048, 2}};
  for (const auto& c : kb) {
    int32_t before = m_User->m_History.m_DownloadKb;
    m_User->AddDownloadBytes(c.m_Bytes, t);
    EXPECT_EQ(m_User->m_History.m_DownloadKb - before, c.m_Kb) << c.m_Bytes;
  }
  m_User->CountUpload(t);
  // The counts reach bob, the group, his inherited class "Visitor" and the default set alike.
  for (CUser* level : {m_User, m_Group, Class("Visitor"), m_System}) {
    SCOPED_TRACE(level->m_Name);
    EXPECT_EQ(level->m_History.m_DownloadKb, 6);
    EXPECT_EQ(level->m_StatKb[4][STAT_DOWNLOAD], 6u);
    EXPECT_EQ(level->m_StatKb[STAT_MONTH_BASE + 2][STAT_DOWNLOAD], 6u);
    EXPECT_EQ(level->m_StatFiles[4][STAT_UPLOAD], 1u);
    EXPECT_EQ(level->m_StatFiles[STAT_MONTH_BASE + 2][STAT_UPLOAD], 1u);
    EXPECT_EQ(level->m_History.m_UploadFiles, 1);
  }
}

TEST_F(UserTest, DayThirtyOneSharesTheDayThirtySlotNotJanuary) {
  struct {
    int m_Day, m_Month, m_DaySlot, m_MonthSlot;
  } const cases[] = {{1, 0, 0, 30}, {30, 5, 29, 35}, {31, 6, 29, 36}, {31, 11, 29, 41}};
  for (const auto& c : cases) {
    std::tm t{};
    t.tm_mday = c.m_Day;
    t.tm_mon = c.m_Month;
    EXPECT_EQ(CUser::StatSlots(t), std::make_pair(c.m_DaySlot, c.m_MonthSlot)) << c.m_Day << "/" << c.m_Month;
  }
}

TEST_F(UserTest, LoginCountersAndGreetings) {
  m_User->m_History.m_FailedSequence = 0;
  // Each failure adds to the user's sequence and to the default set's total.
  m_User->RegisterFailedLogin();
  m_User->RegisterFailedLogin();
  EXPECT_EQ(m_User->GetFailedSequence(), 2);
  EXPECT_EQ(m_System->m_History.m_FailedTotal, 2);
  // The first login is kept from the first call; the last is updated and the failure sequence
  // reset each time.
  m_User->RegisterLogin(1000);
  m_User->RegisterLogin(2000);
  EXPECT_EQ(m_User->m_FirstLogin, 1000);
  EXPECT_EQ(m_User->m_LastLogin, 2000);
  EXPECT_EQ(m_User->GetFailedSequence(), 0);
  EXPECT_EQ(m_Group->m_History.m_Logins, 2);

  m_System->m_Greeting.m_Greeting = "welcome";
  m_User->m_Greeting.m_Greeting = "once";
  m_User->m_Greeting.m_DeleteWhenSent = 1;
  // Greetings join from the default set down to the user, each followed by CRLF; a
  // delete-when-sent greeting is sent once.
  EXPECT_EQ(m_User->GetGreetings(), "welcome\r\nonce\r\n");
  EXPECT_EQ(m_User->GetGreetings(), "welcome\r\n") << "the delete-when-sent greeting is gone";
}

TEST_F(UserTest, ResolveWarnsAboutAUserWithoutRoot) {
  // Clearing the default set's path list leaves bob with no root entry, so his home falls back to
  // "/" and a warning is logged at 'C'.
  m_System->m_Paths.SetNewRecordList();
  m_User->ResolveLinks();
  EXPECT_EQ(m_User->RootEntry(), nullptr);
  EXPECT_EQ(m_User->GetHomePath(), "/");
  EXPECT_TRUE(m_Log.Has("Warning: User bob does not have a specfic root path. Using '\\' as default.", 'C'));
}

}  // namespace
