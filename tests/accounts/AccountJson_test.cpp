/*
 * Exercises the JSON import and export of the account database on top of a fixture that resets the
 * records to the built-in set before each test. Export writes the whole database as text, and
 * Import applies a list of records matched by kind and name: it creates absent ones with only the
 * fields given, changes existing ones, or removes those marked "delete". The tests check that an
 * export imports back to an identical export, and that every refusal names the record and key at
 * fault. They also check that a refused import leaves the database as it was, even when the
 * refusal depends on earlier records of the same list.
 */
#include "accounts/AccountJson.h"

#include <gtest/gtest.h>

#include "AccountsTestSupport.h"
#include "accounts/PasswordHash.h"

namespace {

// "Secret" as yescrypt, as another system stores it.
constexpr const char* kYescryptSecret = "$y$j9T$6gq5Nu/f8TQGbPACU97Dt1$JKc0OW6d8DmM0AnO/KhBY/D7KfTB6mt64kd.YnFrae7";

// Wraps both directions so each test needs one call: Export fails the running test itself when
// export is refused, while Import keeps the message in m_Error so the test can compare it exactly.
class AccountJsonTest : public CAccountsTest {
 protected:
  std::string Export() {
    std::string text, error;
    EXPECT_TRUE(CAccountJson::Export(text, error)) << error;
    return text;
  }
  bool Import(const std::string& text) {
    // Cleared first so that a successful import after a refusal leaves an empty message, which the
    // password test compares against "".
    m_Error.clear();
    return CAccountJson::Import(text, m_Error);
  }
  std::string m_Error;
};

TEST_F(AccountJsonTest, ExportImportExportIsIdentical) {
  // Bob carries values that stress the encoding: a quote and a backslash in the password, a
  // statistics count above the signed 32-bit maximum, CR LF and a two-byte UTF-8 letter in the
  // memo, and a stored path with its mapping flag set.
  CUser* bob = AddUser("bob");
  bob->m_Security.m_Password = "p\"w\\x";
  // 4000000000 is above 2147483647, so it comes back unchanged only if statistics are written and
  // read as unsigned 32-bit values.
  bob->m_StatKb[42][1] = 4000000000u;
  bob->m_Personal.m_Memo = "line1\r\nline2 \xC3\xA9";
  SStoredPathFields f;
  f.m_Mapping = 1;
  bob->m_Paths.InsertStored("D:\\pub", "pub", f);
  std::string first = Export();
  // Returns the database to its freshly built state, in the same order SetUp uses, so bob exists
  // again only if the import recreates him from the text.
  CUser::FreeAll();
  CUserDbFile::CreateBuiltIns();
  CUser::ResolveAll();
  ASSERT_TRUE(Import(first)) << m_Error;
  // Comparing the two texts rather than single fields shows that a round trip through import
  // loses, adds and reorders nothing.
  EXPECT_EQ(Export(), first);
}

TEST_F(AccountJsonTest, AbsentRecordIsCreatedAndGetsOnlyTheFieldsGiven) {
  // carol names a group that does not exist and gives two paths. "GUEST" differs only in case from
  // the built-in class Guest, so it changes that record instead of creating a new one.
  ASSERT_TRUE(Import(R"({"accounts": [
      {"kind": "User", "name": "carol", "password": "x", "group": "nosuch",
       "paths": [{"path": "C:\\home", "read": 1, "home": 1}, {"path": "C:\\a"}]},
      {"kind": "Class", "name": "GUEST", "max_idle_minutes": 99}]})"))
      << m_Error;
  CUser* carol = CUser::FindUser("carol", KIND_USER);
  ASSERT_NE(carol, nullptr);
  EXPECT_EQ(carol->m_Security.m_PasswordType, PASSWORD_HASH);  // a password without its type is hashed
  EXPECT_TRUE(CPasswordHash::Matches("x", carol->m_Security.m_Password));
  // The unknown group "nosuch" does not refuse the import; the account ends up in "ftp".
  EXPECT_EQ(carol->m_Security.m_GroupName, "ftp");  // resolved after the import
  // A field left out of a new record takes the value a new record gets, here the caption.
  EXPECT_EQ(carol->m_Personal.m_Caption, "Real Name");
  ASSERT_EQ(carol->m_Paths.Entries().size(), 2u);
  // Entries are kept sorted by path, so "C:\a" comes first although it was given second.
  const SPathEntry* a = carol->m_Paths.Entries()[0].get();
  EXPECT_EQ(a->m_Path, "C:\\a");
  EXPECT_EQ(a->m_Flags.Word(), UserPerms::NewEntry().Word());  // missing permissions 2, flags 0
  // The entry given with "home": 1 sorts second and is the one HomeEntry returns.
  EXPECT_EQ(carol->HomeEntry(), carol->m_Paths.Entries()[1].get());
  CUser* guest = CUser::FindUser("Guest", KIND_CLASS);
  EXPECT_EQ(guest->m_History.m_MaxIdleMinutes, 99);
  EXPECT_EQ(guest->m_Protected, 1);  // untouched
}

TEST_F(AccountJsonTest, DeleteRemovesRecordsButNotProtectedOnes) {
  AddUser("bob");
  // "BOB" deletes bob because names match without regard to case. Deleting "ghost", which does not
  // exist, is accepted and creates nothing.
  ASSERT_TRUE(Import(R"({"accounts": [{"kind": "User", "name": "BOB", "delete": 1},
                                       {"kind": "User", "name": "ghost", "delete": 1}]})"));
  EXPECT_EQ(CUser::FindUser("bob", KIND_USER), nullptr);
  EXPECT_EQ(CUser::FindUser("ghost", KIND_USER, true), nullptr);
  // Guest is protected as built in, so a bare delete is refused with the record's index, kind and
  // name as a prefix.
  EXPECT_FALSE(Import(R"({"accounts": [{"kind": "Class", "name": "Guest", "delete": 1}]})"));
  EXPECT_EQ(m_Error, "accounts[0] (Class Guest): the record is protected and cannot be deleted");
  // Within one record, "protected": 0 takes effect before the delete is checked, so a record can
  // lift its own protection and be removed in the same entry.
  ASSERT_TRUE(Import(R"({"accounts": [{"kind": "Class", "name": "Guest", "protected": 0, "delete": 1}]})"));
  EXPECT_EQ(CUser::FindUser("Guest", KIND_CLASS), nullptr);
  // With System gone no default set remains. This check looks at the whole result, so its message
  // carries no record prefix.
  EXPECT_FALSE(Import(R"({"accounts": [{"kind": "Default", "name": "System", "protected": 0, "delete": 1}]})"));
  EXPECT_EQ(m_Error, "the import leaves no default set");
}

TEST_F(AccountJsonTest, RefusalsNameTheRecordAndChangeNothing) {
  // Each case pairs a text with the exact message. Syntax errors give line and column, top-level
  // key errors have no prefix, record errors start with "accounts[i] (Kind name): ", and path
  // errors add "paths[j]: ". Three integer cases are refused: a string, a fraction, and
  // 2147483648, one past the 32-bit maximum.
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
      // Numbers beyond a double's range make the JSON library throw instead of parsing.
      {R"({"accounts": [{"kind": "User", "name": "bob", "logins": 1e400}]})", "number overflow parsing '1e400'"},
      {R"({"accounts": [{"kind": "User", "name": "b", "paths": [{"path": "C:\\", "read": -1E+999}]}]})",
       "number overflow parsing '-1E+999'"},
  };
  // Every case runs on the same database, so each refusal must come before any record of its list
  // is applied.
  for (const auto& c : cases) {
    EXPECT_FALSE(Import(c.m_Text)) << c.m_Text;
    EXPECT_EQ(m_Error, c.m_Error) << c.m_Text;
    // Only the case whose list starts with a valid user "a" can reach this check; a refused import
    // must not have created "a".
    EXPECT_EQ(CUser::FindUser("a", KIND_USER, true), nullptr);  // nothing applied before the refusal
  }
}

// A path cut to the stored length can end exactly at a parent folder: a grant on
// "C:\pub\<252 letters>\private" cut to 259 characters would cover the whole parent. Such a path
// is refused, never cut.
TEST_F(AccountJsonTest, OverLongPathIsRefusedNeverCut) {
  // Builds a one-user import around a single path with read and recursive rights.
  // password_disabled is set so the password rule does not refuse the record before the path is
  // looked at.
  auto importPath = [this](const std::string& jsonPath) {
    return Import(R"({"accounts": [{"kind": "User", "name": "bob", "password_disabled": 1, "paths": [{"path": ")" +
                  jsonPath + R"(", "read": 1, "recursive": 1}]}]})");
  };
  // Each "\\\\" in the C++ literal is "\\" in the JSON text, and one backslash once parsed.
  std::string parent = "C:\\\\pub\\\\" + std::string(252, 'p');  // 259 characters once unescaped
  // Adding "\private" makes 267 characters. If cut back to 259 it would name the parent folder, so
  // it is refused instead.
  EXPECT_FALSE(importPath(parent + "\\\\private"));
  EXPECT_EQ(m_Error, "accounts[0] (User bob): paths[0]: \"path\" is longer than 259 characters");
  // The refused record leaves nothing behind: bob is not created with a shorter path or without
  // one.
  EXPECT_EQ(CUser::FindUser("bob", KIND_USER, true), nullptr);

  // 259 characters: the longest path an entry holds, taken whole.
  ASSERT_TRUE(importPath(parent)) << m_Error;
  EXPECT_EQ(CUser::FindUser("bob", KIND_USER)->m_Paths.Entries().front()->m_Path,
            "C:\\pub\\" + std::string(252, 'p'));
}

TEST_F(AccountJsonTest, PasswordsWithoutTheirTypeAreStoredHashedOthersAsGiven) {
  // Four users cover each password_type. With the type absent the password is hashed on import, 0
  // keeps plain text, 1 keeps the given DES result, and 2 takes an existing crypt hash unchanged.
  ASSERT_TRUE(Import(R"({"accounts": [
      {"kind": "User", "name": "hashed", "password": "Secret"},
      {"kind": "User", "name": "plain", "password": "Secret", "password_type": 0},
      {"kind": "User", "name": "des", "password": "abpEnvTeLyo0Q", "password_type": 1},
      {"kind": "User", "name": "taken", "password": ")" + std::string(kYescryptSecret) + R"(", "password_type": 2}]})"))
      << m_Error;
  const SSecurityPage& hashed = CUser::FindUser("hashed", KIND_USER)->m_Security;
  EXPECT_EQ(hashed.m_PasswordType, PASSWORD_HASH);
  // A hash made on import starts with "$6$", the form CPasswordHash::Make produces.
  EXPECT_EQ(hashed.m_Password.rfind("$6$", 0), 0u) << hashed.m_Password;
  EXPECT_TRUE(CPasswordHash::Matches("Secret", hashed.m_Password));
  const SSecurityPage& plain = CUser::FindUser("plain", KIND_USER)->m_Security;
  // Type 0 keeps both the text and the type as given.
  EXPECT_EQ(std::make_pair(plain.m_Password, plain.m_PasswordType), std::make_pair(std::string("Secret"), PASSWORD_PLAIN));
  EXPECT_EQ(CUser::FindUser("des", KIND_USER)->m_Security.m_Password, "abpEnvTeLyo0Q");
  EXPECT_EQ(CUser::FindUser("taken", KIND_USER)->m_Security.m_Password, kYescryptSecret);

  // A new password for an existing account is hashed anew, whatever type it had.
  ASSERT_TRUE(Import(R"({"accounts": [{"kind": "User", "name": "plain", "password": "Other"}]})")) << m_Error;
  // plain refers into the record itself, so after the second import it sees the new hash and type
  // without another lookup.
  EXPECT_EQ(plain.m_PasswordType, PASSWORD_HASH);
  EXPECT_TRUE(CPasswordHash::Matches("Other", plain.m_Password));
  // An export carries the hash and its type, so it imports unchanged.
  std::string first = Export();
  ASSERT_TRUE(Import(first)) << m_Error;
  EXPECT_EQ(Export(), first);
}

// Refusals that depend on earlier records of the same import come before any record is applied.
TEST_F(AccountJsonTest, ARefusalLateInTheListChangesNothing) {
  // Each refused list starts with records that would apply cleanly and ends with one refused only
  // because of what the earlier ones did. For example, the second case protects eve and then
  // deletes EVE, and the fourth case adds Other, deletes it, and then removes System.
  struct {
    const char* m_Text;
    const char* m_Error;
  } const refused[] = {
      {R"({"accounts": [{"kind": "User", "name": "eve", "password_disabled": 1},
                        {"kind": "Class", "name": "Guest", "max_idle_minutes": 1},
                        {"kind": "Group", "name": "ftp", "delete": 1}]})",
       "accounts[2] (Group ftp): the record is protected and cannot be deleted"},
      {R"({"accounts": [{"kind": "User", "name": "eve", "password_disabled": 1, "protected": 1},
                        {"kind": "User", "name": "EVE", "delete": 1}]})",
       "accounts[1] (User EVE): the record is protected and cannot be deleted"},
      {R"({"accounts": [{"kind": "User", "name": "eve", "password_disabled": 1},
                        {"kind": "Class", "name": "Guest", "max_idle_minutes": 1},
                        {"kind": "Default", "name": "System", "protected": 0, "delete": 1}]})",
       "the import leaves no default set"},
      {R"({"accounts": [{"kind": "Default", "name": "Other"}, {"kind": "Default", "name": "Other", "delete": 1},
                        {"kind": "Default", "name": "System", "protected": 0, "delete": 1}]})",
       "the import leaves no default set"},
      {R"({"accounts": [{"kind": "Class", "name": "Guest", "max_idle_minutes": 1}, {"kind": "User", "name": "eve"}]})",
       "accounts[1] (User eve): the account requires a password and has none (give \"password\", or "
       "\"password_disabled\": 1 for an account without one)"},
  };
  // All refused cases run on the same database, so any leftover from one would also show in the
  // checks of the next.
  for (const auto& c : refused) {
    EXPECT_FALSE(Import(c.m_Text)) << c.m_Text;
    EXPECT_EQ(m_Error, c.m_Error) << c.m_Text;
    // None of the earlier records may have taken effect: eve and Other are absent, System is
    // present and protected, and Guest keeps its built-in idle limit of 15.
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
  // Once System is gone, Other is the default set that FirstDefault returns.
  EXPECT_EQ(CUser::FirstDefault(), CUser::FindUser("Other", KIND_DEFAULT, true));
}

TEST_F(AccountJsonTest, UserThatRequiresAPasswordMustHaveOne) {
  // Type 2 refuses any text that is not a whole crypt hash: plain "Secret", and a salt setting
  // with no hash part after it.
  struct {
    const char* m_Text;
    const char* m_Error;  // null: accepted
  } const cases[] = {
      {R"({"accounts": [{"kind": "User", "name": "bob"}]})",
       "accounts[0] (User bob): the account requires a password and has none (give \"password\", or "
       "\"password_disabled\": 1 for an account without one)"},
      {R"({"accounts": [{"kind": "User", "name": "bob", "password": ""}]})",
       "accounts[0] (User bob): the account requires a password and has none (give \"password\", or "
       "\"password_disabled\": 1 for an account without one)"},
      {R"({"accounts": [{"kind": "User", "name": "bob", "password": "", "password_type": 0}]})",
       "accounts[0] (User bob): the account requires a password and has none (give \"password\", or "
       "\"password_disabled\": 1 for an account without one)"},
      {R"({"accounts": [{"kind": "User", "name": "bob", "password": "Secret", "password_type": 2}]})",
       "accounts[0] (User bob): \"password\" must be a whole crypt hash (such as \"$6$...\") when "
       "\"password_type\" is 2"},
      {R"({"accounts": [{"kind": "User", "name": "bob", "password": "$6$abcdefgh", "password_type": 2}]})",
       "accounts[0] (User bob): \"password\" must be a whole crypt hash (such as \"$6$...\") when "
       "\"password_type\" is 2"},
      // Accounts that ask for no password, or for an e-mail address, need none stored; nor do groups.
      {R"({"accounts": [{"kind": "User", "name": "bob", "password_disabled": 1}]})", nullptr},
      {R"({"accounts": [{"kind": "User", "name": "bob", "email_password": 1}]})", nullptr},
      {R"({"accounts": [{"kind": "Group", "name": "staff"}]})", nullptr},
  };
  // Each case starts again from the built-in records, so bob from one case cannot turn the next
  // case into a change of an existing account.
  for (const auto& c : cases) {
    CUser::FreeAll();
    CUserDbFile::CreateBuiltIns();
    CUser::ResolveAll();
    EXPECT_EQ(Import(c.m_Text), c.m_Error == nullptr) << c.m_Text;
    EXPECT_EQ(m_Error, c.m_Error ? c.m_Error : "") << c.m_Text;
  }
  // An account left without its password by a later change is refused too.
  ASSERT_TRUE(Import(R"({"accounts": [{"kind": "User", "name": "open", "password_disabled": 1}]})"));
  // Turning password_disabled off on an account with no stored password is refused, because the
  // rule is checked against the record as it would end up, not only against the fields given.
  EXPECT_FALSE(Import(R"({"accounts": [{"kind": "User", "name": "open", "password_disabled": 0}]})"));
}

TEST_F(AccountJsonTest, TextThatIsNotUtf8CannotBeExported) {
  // "\xE9" on its own is a Latin-1 byte and not valid UTF-8.
  AddUser("bob")->m_Personal.m_Memo = "caf\xE9";
  std::string text, error;
  // The whole export is refused rather than writing JSON that cannot carry the memo.
  EXPECT_FALSE(CAccountJson::Export(text, error));
  EXPECT_EQ(error, "the database holds text that is not UTF-8, which JSON cannot carry");
}

}  // namespace
