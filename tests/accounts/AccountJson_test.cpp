#include "accounts/AccountJson.h"

#include <gtest/gtest.h>

#include "AccountsTestSupport.h"

namespace {

class AccountJsonTest : public CAccountsTest {
 protected:
  std::string Export() {
    std::string text, error;
    EXPECT_TRUE(CAccountJson::Export(text, error)) << error;
    return text;
  }
  bool Import(const std::string& text) {
    m_Error.clear();
    return CAccountJson::Import(text, m_Error);
  }
  std::string m_Error;
};

TEST_F(AccountJsonTest, ExportImportExportIsIdentical) {
  CUser* bob = AddUser("bob");
  bob->m_Security.m_Password = "p\"w\\x";
  bob->m_StatKb[42][1] = 4000000000u;
  bob->m_Personal.m_Memo = "line1\r\nline2 \xC3\xA9";
  SStoredPathFields f;
  f.m_Mapping = 1;
  bob->m_Paths.InsertStored("D:\\pub", "pub", f);
  std::string first = Export();
  CUser::FreeAll();
  CUserDbFile::CreateBuiltIns();
  CUser::ResolveAll();
  ASSERT_TRUE(Import(first)) << m_Error;
  EXPECT_EQ(Export(), first);
}

TEST_F(AccountJsonTest, AbsentRecordIsCreatedAndGetsOnlyTheFieldsGiven) {
  ASSERT_TRUE(Import(R"({"accounts": [
      {"kind": "User", "name": "carol", "password": "x", "group": "nosuch",
       "paths": [{"path": "C:\\home", "read": 1, "home": 1}, {"path": "C:\\a"}]},
      {"kind": "Class", "name": "GUEST", "max_idle_minutes": 99}]})"))
      << m_Error;
  CUser* carol = CUser::FindUser("carol", KIND_USER);
  ASSERT_NE(carol, nullptr);
  EXPECT_EQ(carol->m_Security.m_Password, "x");
  EXPECT_EQ(carol->m_Security.m_GroupName, "ftp");  // resolved after the import
  EXPECT_EQ(carol->m_Personal.m_Caption, "Real Name");
  ASSERT_EQ(carol->m_Paths.Entries().size(), 2u);
  const SPathEntry* a = carol->m_Paths.Entries()[0].get();
  EXPECT_EQ(a->m_Path, "C:\\a");
  EXPECT_EQ(a->m_Flags.Word(), UserPerms::NewEntry().Word());  // missing permissions 2, flags 0
  EXPECT_EQ(carol->HomeEntry(), carol->m_Paths.Entries()[1].get());
  CUser* guest = CUser::FindUser("Guest", KIND_CLASS);
  EXPECT_EQ(guest->m_History.m_MaxIdleMinutes, 99);
  EXPECT_EQ(guest->m_Protected, 1);  // untouched
}

TEST_F(AccountJsonTest, DeleteRemovesRecordsButNotProtectedOnes) {
  AddUser("bob");
  ASSERT_TRUE(Import(R"({"accounts": [{"kind": "User", "name": "BOB", "delete": 1},
                                       {"kind": "User", "name": "ghost", "delete": 1}]})"));
  EXPECT_EQ(CUser::FindUser("bob", KIND_USER), nullptr);
  EXPECT_EQ(CUser::FindUser("ghost", KIND_USER, true), nullptr);
  EXPECT_FALSE(Import(R"({"accounts": [{"kind": "Class", "name": "Guest", "delete": 1}]})"));
  EXPECT_EQ(m_Error, "accounts[0] (Class Guest): the record is protected and cannot be deleted");
  ASSERT_TRUE(Import(R"({"accounts": [{"kind": "Class", "name": "Guest", "protected": 0, "delete": 1}]})"));
  EXPECT_EQ(CUser::FindUser("Guest", KIND_CLASS), nullptr);
  EXPECT_FALSE(Import(R"({"accounts": [{"kind": "Default", "name": "System", "protected": 0, "delete": 1}]})"));
  EXPECT_EQ(m_Error, "the import leaves no default set");
}

TEST_F(AccountJsonTest, RefusalsNameTheRecordAndChangeNothing) {
  struct {
    const char* m_Text;
    const char* m_Error;
  } const cases[] = {
      {"{\"accounts\": [\n  {\"kind\": \"User\",\n   \"name\" \"x\"}]}", "syntax error at line 3, column 13"},
      {R"({"accounts": [], "extra": 1})", "unknown key \"extra\""},
      {R"({"users": []})", "unknown key \"users\""},
      {R"({})", "missing \"accounts\""},
      {R"({"accounts": [{"kind": "User", "name": "bob", "pasword": "x"}]})",
       "accounts[0] (User bob): unknown key \"pasword\""},
      {R"({"accounts": [{"kind": "User", "name": "bob", "logins": "3"}]})",
       "accounts[0] (User bob): \"logins\" must be a 32-bit integer"},
      {R"({"accounts": [{"kind": "User", "name": "bob", "logins": 3.5}]})",
       "accounts[0] (User bob): \"logins\" must be a 32-bit integer"},
      {R"({"accounts": [{"kind": "User", "name": "bob", "logins": 2147483648}]})",
       "accounts[0] (User bob): \"logins\" must be a 32-bit integer"},
      {R"({"accounts": [{"kind": "User", "name": "bob", "memo": 1}]})",
       "accounts[0] (User bob): \"memo\" must be a string"},
      {R"({"accounts": [{"name": "bob"}]})", "accounts[0]: missing \"kind\""},
      {R"({"accounts": [{"kind": "User"}]})", "accounts[0]: missing \"name\""},
      {R"({"accounts": [{"kind": "Admin", "name": "x"}]})",
       "accounts[0] (Admin x): \"kind\" must be \"User\", \"Group\", \"Class\" or \"Default\""},
      {R"({"accounts": [{"kind": "User", "name": ""}]})", "accounts[0] (User ): \"name\" must not be empty"},
      {R"({"accounts": [{"kind": "User", "name": "a"}, {"kind": "User", "name": "b", "paths": [{"path": "C:\\", "red": 1}]}]})",
       "accounts[1] (User b): paths[0]: unknown key \"red\""},
      {R"({"accounts": [{"kind": "User", "name": "b", "paths": [{"alias": "x"}]}]})",
       "accounts[0] (User b): paths[0]: missing \"path\""},
      {R"({"accounts": [{"kind": "User", "name": "b", "stats_kb": [[1, 2]]}]})",
       "accounts[0] (User b): \"stats_kb\" must be 43 pairs of unsigned 32-bit integers"},
      {R"({"accounts": [{"kind": "User", "name": "b", "delete": true}]})",
       "accounts[0] (User b): \"delete\" must be 0 or 1"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Import(c.m_Text)) << c.m_Text;
    EXPECT_EQ(m_Error, c.m_Error) << c.m_Text;
    EXPECT_EQ(CUser::FindUser("a", KIND_USER, true), nullptr);  // nothing applied before the refusal
  }
}

// Refusals that depend on earlier records of the same import come before any record is applied.
TEST_F(AccountJsonTest, ARefusalLateInTheListChangesNothing) {
  struct {
    const char* m_Text;
    const char* m_Error;
  } const refused[] = {
      {R"({"accounts": [{"kind": "User", "name": "eve"}, {"kind": "Class", "name": "Guest", "max_idle_minutes": 1},
                        {"kind": "Group", "name": "ftp", "delete": 1}]})",
       "accounts[2] (Group ftp): the record is protected and cannot be deleted"},
      {R"({"accounts": [{"kind": "User", "name": "eve", "protected": 1}, {"kind": "User", "name": "EVE", "delete": 1}]})",
       "accounts[1] (User EVE): the record is protected and cannot be deleted"},
      {R"({"accounts": [{"kind": "User", "name": "eve"}, {"kind": "Class", "name": "Guest", "max_idle_minutes": 1},
                        {"kind": "Default", "name": "System", "protected": 0, "delete": 1}]})",
       "the import leaves no default set"},
      {R"({"accounts": [{"kind": "Default", "name": "Other"}, {"kind": "Default", "name": "Other", "delete": 1},
                        {"kind": "Default", "name": "System", "protected": 0, "delete": 1}]})",
       "the import leaves no default set"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(Import(c.m_Text)) << c.m_Text;
    EXPECT_EQ(m_Error, c.m_Error) << c.m_Text;
    EXPECT_EQ(CUser::FindUser("eve", KIND_USER, true), nullptr) << c.m_Text;
    EXPECT_EQ(CUser::FindUser("Other", KIND_DEFAULT, true), nullptr) << c.m_Text;
    ASSERT_NE(CUser::FindUser("System", KIND_DEFAULT), nullptr) << c.m_Text;
    EXPECT_EQ(CUser::FindUser("System", KIND_DEFAULT)->m_Protected, 1) << c.m_Text;
    EXPECT_EQ(CUser::FindUser("Guest", KIND_CLASS)->m_History.m_MaxIdleMinutes, 15) << c.m_Text;
  }
  // An earlier record may lift the protection, and a new default set may replace the old one.
  ASSERT_TRUE(Import(R"({"accounts": [{"kind": "Group", "name": "ftp", "protected": 0},
                                       {"kind": "Group", "name": "FTP", "delete": 1},
                                       {"kind": "Default", "name": "Other"},
                                       {"kind": "Default", "name": "System", "protected": 0, "delete": 1}]})"))
      << m_Error;
  EXPECT_EQ(CUser::FindUser("ftp", KIND_GROUP, true), nullptr);
  EXPECT_EQ(CUser::FindUser("System", KIND_DEFAULT, true), nullptr);
  EXPECT_EQ(CUser::FirstDefault(), CUser::FindUser("Other", KIND_DEFAULT, true));
}

TEST_F(AccountJsonTest, OverLongPathIsCut) {
  std::string path = "C:\\" + std::string(300, 'p');
  std::string escaped = "C:\\\\" + std::string(300, 'p');
  ASSERT_TRUE(Import(R"({"accounts": [{"kind": "User", "name": "bob", "paths": [{"path": ")" + escaped + R"("}]}]})"))
      << m_Error;
  EXPECT_EQ(CUser::FindUser("bob", KIND_USER)->m_Paths.Entries().front()->m_Path, path.substr(0, 259));
}

TEST_F(AccountJsonTest, TextThatIsNotUtf8CannotBeExported) {
  AddUser("bob")->m_Personal.m_Memo = "caf\xE9";
  std::string text, error;
  EXPECT_FALSE(CAccountJson::Export(text, error));
  EXPECT_EQ(error, "the database holds text that is not UTF-8, which JSON cannot carry");
}

}  // namespace
