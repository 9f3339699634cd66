// The alias file and its cache of the last temporary alias, on a real file in a temporary folder
// and with the clock given by the test.
#include "server/AliasFile.h"

#include <gtest/gtest.h>

#include "../accounts/AccountsTestSupport.h"
#include "platform/Profile.h"

namespace {

constexpr const char* kFile = ".\\ZarnDoziAlias.ini";

class AliasFileTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { m_Folder.MakeFile("ZarnDoziAlias.ini", text); }
  bool HasTemporary(const std::string& name) {
    return !platform::GetProfileString(kFile, "Tmp Alias", name, "").empty();
  }

  CTempFolder m_Folder;
  CAliasFile m_Aliases{kFile};
};

TEST_F(AliasFileTest, WithoutFileTheTypedNameIsTheLoginName) {
  EXPECT_EQ(m_Aliases.Resolve("bob", 0), "bob");
  EXPECT_EQ(m_Aliases.Resolve("", 0), "");
}

TEST_F(AliasFileTest, PermanentAliasIsCutTo63Characters) {
  Write("[Alias]\r\nrobert=bob\r\nlong=" + std::string(70, 'n') + "\r\n");
  EXPECT_EQ(m_Aliases.Resolve("robert", 0), "bob");
  EXPECT_EQ(m_Aliases.Resolve("ROBERT", 0), "bob");  // keys match in any letter case
  EXPECT_EQ(m_Aliases.Resolve("robert", 1), "bob");
  EXPECT_EQ(m_Aliases.Resolve("long", 0), std::string(63, 'n'));
}

TEST_F(AliasFileTest, TemporaryAliasIsTakenOnceAndRememberedWhileInUse) {
  Write("[Alias]\r\nonce=bob\r\n[Tmp Alias]\r\nonce=carol\r\n");
  EXPECT_EQ(m_Aliases.Resolve("once", 1000), "carol");
  EXPECT_FALSE(HasTemporary("once"));
  // Each use within 300 seconds renews the time.
  EXPECT_EQ(m_Aliases.Resolve("once", 1000 + ALIAS_CACHE_MS - 1), "carol");
  EXPECT_EQ(m_Aliases.Resolve("once", 1000 + 2 * ALIAS_CACHE_MS - 2), "carol");
  // Only the exact typed name is remembered.
  EXPECT_EQ(m_Aliases.Resolve("ONCE", 1000 + 2 * ALIAS_CACHE_MS - 2), "bob");
  EXPECT_EQ(m_Aliases.Resolve("once", 1000 + 3 * ALIAS_CACHE_MS - 2), "bob");
}

TEST_F(AliasFileTest, OnlyTheLastTemporaryAliasIsRemembered) {
  Write("[Tmp Alias]\r\nfirst=bob\r\nsecond=carol\r\n");
  EXPECT_EQ(m_Aliases.Resolve("first", 0), "bob");
  EXPECT_EQ(m_Aliases.Resolve("second", 0), "carol");
  EXPECT_EQ(m_Aliases.Resolve("first", 0), "first");
  EXPECT_EQ(m_Aliases.Resolve("second", 0), "carol");
}

}  // namespace
