#include "accounts/PasswordHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "Secret" hashed elsewhere: yescrypt as current systems store it, and a DES crypt result.
constexpr const char* YESCRYPT_SECRET = "$y$j9T$6gq5Nu/f8TQGbPACU97Dt1$JKc0OW6d8DmM0AnO/KhBY/D7KfTB6mt64kd.YnFrae7";
constexpr const char* DES_SECRET = "abpEnvTeLyo0Q";

TEST(PasswordHash, MakesSaltedSha512CryptAtTheDefaultRounds) {
  std::optional<std::string> first = CPasswordHash::Make("Secret");
  std::optional<std::string> second = CPasswordHash::Make("Secret");
  ASSERT_TRUE(first && second);
  // "$6$", 16 salt characters, "$", 86 hash characters; no "rounds=": 5,000, the default.
  EXPECT_EQ(first->size(), 106u) << *first;
  EXPECT_EQ(first->rfind("$6$", 0), 0u) << *first;
  EXPECT_EQ(first->find('$', 3), 19u) << *first;
  EXPECT_EQ(first->find("Secret"), std::string::npos);
  EXPECT_NE(first->substr(0, 20), second->substr(0, 20));  // a fresh salt each time
  EXPECT_TRUE(CPasswordHash::IsHash(*first));
}

TEST(PasswordHash, MatchesOnlyTheExactPassword) {
  std::string stored = *CPasswordHash::Make("Secret");
  struct {
    const char* m_Given;
    bool m_Matches;
  } const cases[] = {
      {"Secret", true},   {"secret", false}, {"SECRET", false}, {"Secret ", false},
      {"Secre", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CPasswordHash::Matches(c.m_Given, stored), c.m_Matches) << c.m_Given;
  // A NUL would end the text early inside libcrypt.
  EXPECT_FALSE(CPasswordHash::Matches(std::string("Secret\0more", 11), stored));
}

TEST(PasswordHash, HashesOfOtherMethodsMatchAndNonHashesNever) {
  EXPECT_TRUE(CPasswordHash::Matches("Secret", YESCRYPT_SECRET));
  EXPECT_FALSE(CPasswordHash::Matches("secret", YESCRYPT_SECRET));
  std::string stored = *CPasswordHash::Make("x");
  struct {
    std::string m_Stored;
    bool m_IsHash;
  } const cases[] = {
      {stored, true},
      {YESCRYPT_SECRET, true},
      {stored.substr(0, 19), false},  // the salt setting without its hash
      {stored.substr(0, 60), false},  // cut short
      {DES_SECRET, false},            // DES results are password type 1
      {"", false},
      {"*", false},
      {"!", false},
      {"Secret", false},
      {"$6$", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CPasswordHash::IsHash(c.m_Stored), c.m_IsHash) << c.m_Stored;
    if (!c.m_IsHash) {
      EXPECT_FALSE(CPasswordHash::Matches("Secret", c.m_Stored)) << c.m_Stored;
    }
  }
}

}  // namespace
