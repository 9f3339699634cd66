// A session's account over a real record: the hold it keeps, the answers along the record's chain
// and the directory message file's resolution through the record's path lists.
#include "server/UserAccount.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../accounts/AccountsTestSupport.h"

namespace {

// Bob's lists make "ftp" a recursive root he may read and list, and deny "secret" recursively.
// ResolveAll runs after both entries are inserted.
class UserAccountTest : public CAccountsTest {
 protected:
  void SetUp() override {
    CAccountsTest::SetUp();
    m_Bob = AddUser("bob");
    // Both folders hold a message file, so only the path lists decide which one is found.
    m_Folder.MakeFile("ftp/.message.ftp.txt", "hello");
    m_Folder.MakeFile("secret/.message.ftp.txt", "secret");
    SStoredPathFields root;
    root.m_Root = root.m_Recursive = 1;
    root.m_Read = root.m_List = 1;
    m_Bob->m_Paths.InsertStored(m_Folder.Win("ftp"), "", root);
    SStoredPathFields deny;
    deny.m_Deny = deny.m_Recursive = 1;
    m_Bob->m_Paths.InsertStored(m_Folder.Win("secret"), "", deny);
    CUser::ResolveAll();
  }

  CTempFolder m_Folder;
  CUser* m_Bob = nullptr;
};

// The account raises the record's in-use count for exactly its own lifetime.
TEST_F(UserAccountTest, HoldsTheRecordWhileItLives) {
  {
    CUserAccount account(*m_Bob);
    EXPECT_EQ(m_Bob->InUseCount(), 1);
    EXPECT_EQ(account.User(), m_Bob);
  }
  EXPECT_EQ(m_Bob->InUseCount(), 0);
}

// With nothing set on the record, the values come from defaults: class "Visitor", a five-minute
// idle limit, ratio mode 0 and an undefined unit.
TEST_F(UserAccountTest, AnswersAlongTheChain) {
  CUserAccount account(*m_Bob);
  EXPECT_EQ(account.Name(), "bob");
  EXPECT_EQ(account.ClassName(), "Visitor");  // from the default set
  EXPECT_FALSE(account.IsSysadmin());
  EXPECT_EQ(account.IdleLimitMinutes(), 5);
  EXPECT_EQ(account.RatioMode(), 0);
  EXPECT_EQ(account.RatioUnit(), ERatioUnit::Undefined);
  EXPECT_EQ(account.DownloadRatio(), 0);

  // The record is changed after the account was made, and the account reports the new values, so
  // it reads through to the record rather than keeping copies. The bytes unit is reported as
  // Kbytes.
  m_Bob->m_Security.m_RatioMode = RATIO_NORMAL;
  m_Bob->m_Security.m_RatioUnit = RATIO_UNIT_BYTES;
  m_Bob->m_Security.m_RatioForEach = 3;
  m_Bob->m_Security.m_RatioPut = 1;
  m_Bob->m_History.m_UploadKb = 400;
  m_Bob->m_History.m_DownloadFiles = 6;
  EXPECT_EQ(account.RatioMode(), RATIO_NORMAL);
  EXPECT_EQ(account.RatioUnit(), ERatioUnit::Kbytes);
  EXPECT_EQ(account.DownloadRatio(), 3);
  EXPECT_EQ(account.UploadRatio(), 1);
  EXPECT_EQ(account.UploadedKbytes(), 400);
  EXPECT_EQ(account.DownloadedFiles(), 6);
}

// A trailing backslash on the directory gives the same path. Denied "secret", the parent folder
// that no list reaches, and an empty directory all find nothing.
TEST_F(UserAccountTest, DirectoryMessageIsFoundWhereTheListsReach) {
  CUserAccount account(*m_Bob);
  std::string path;
  ASSERT_TRUE(account.ResolveInDirectory(m_Folder.Win("ftp"), ".message.ftp.txt", path));
  EXPECT_EQ(path, m_Folder.Win("ftp") + "\\.message.ftp.txt");
  ASSERT_TRUE(account.ResolveInDirectory(m_Folder.Win("ftp") + "\\", ".message.ftp.txt", path));
  EXPECT_EQ(path, m_Folder.Win("ftp") + "\\.message.ftp.txt");
  EXPECT_FALSE(account.ResolveInDirectory(m_Folder.Win("secret"), ".message.ftp.txt", path));
  EXPECT_FALSE(account.ResolveInDirectory(m_Folder.Win(), ".message.ftp.txt", path));
  EXPECT_FALSE(account.ResolveInDirectory("", ".message.ftp.txt", path));
}

// Each link sits in a reachable folder. The one leading into "secret" is refused, and the one
// leading to the "ftp" message resolves to its target's path, not the link's own.
TEST_F(UserAccountTest, DirectoryMessageLinkMustLeadWhereTheListsReach) {
  CUserAccount account(*m_Bob);
  m_Folder.MakeDir("ftp/in");
  m_Folder.MakeDir("ftp/out");
  std::filesystem::create_symlink(m_Folder.Host() + "/secret/.message.ftp.txt",
                                  m_Folder.Host() + "/ftp/out/.message.ftp.txt");
  std::filesystem::create_symlink(m_Folder.Host() + "/ftp/.message.ftp.txt",
                                  m_Folder.Host() + "/ftp/in/.message.ftp.txt");
  std::string path;
  EXPECT_FALSE(account.ResolveInDirectory(m_Folder.Win("ftp/out"), ".message.ftp.txt", path));
  ASSERT_TRUE(account.ResolveInDirectory(m_Folder.Win("ftp/in"), ".message.ftp.txt", path));
  EXPECT_EQ(path, m_Folder.Win("ftp") + "\\.message.ftp.txt");
}

}  // namespace
