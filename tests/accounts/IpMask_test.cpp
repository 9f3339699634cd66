/*
 * Tests the parsing and matching of IP masks and how access checks use them. ParseIpMask turns
 * four dot-separated parts into per-octet ranges; each part is a number, a range or '*'.
 * MatchIpMasks tries the masks of a semicolon list in turn. IsIpBanned applies the default set's
 * masks at connect time only when its absolute flag is set, and IsIpAllowedForUser weighs deny and
 * allow masks across the account and the records it is linked to at login.
 */
#include "accounts/IpMask.h"

#include <gtest/gtest.h>

#include "AccountsTestSupport.h"

namespace {

TEST(ParseIpMask, AcceptsNumbersRangesAndStars) {
  struct {
    const char* m_Mask;
    // Each octet is held as a low and high bound: a number gives equal bounds, '*' gives 0 to 255,
    // and spaces around numbers are ignored.
    IpMaskParts m_Parts;
  } const cases[] = {
      {"192.168.*.*", {{{192, 192}, {168, 168}, {0, 255}, {0, 255}}}},
      {"10.0.0.1-50", {{{10, 10}, {0, 0}, {0, 0}, {1, 50}}}},
      {" 1 . 2 .3. 4 ", {{{1, 1}, {2, 2}, {3, 3}, {4, 4}}}},
      {"0.0.0.0", {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
  };
  for (const auto& c : cases) {
    std::optional<IpMaskParts> parts = ParseIpMask(c.m_Mask);
    ASSERT_TRUE(parts.has_value()) << c.m_Mask;
    EXPECT_EQ(*parts, c.m_Parts) << c.m_Mask;
  }
}

TEST(ParseIpMask, RefusesMalformedRules) {
  // Refused: the wrong number of parts, a star next to digits or in a range, empty parts, values
  // over 255, and ranges with no upper bound or two dashes.
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "1*.2.3.4", "*1.2.3.4", "1.2.3.4-", "1.2.3.4-5-6", "1.2.*-3.4",
                          "1.2..4", "1.2.3.", ".1.2.3", "256.1.1.1", "1.2.3.1-256", "a.b.c.d", "", "**.1.1.1"})
    EXPECT_FALSE(ParseIpMask(bad).has_value()) << bad;
}

TEST(MatchIpMasks, MatchesAnyMaskOfTheList) {
  struct {
    const char* m_Address;
    const char* m_Masks;
    bool m_Match;
  } const cases[] = {
      {"192.168.0.1", "192.168.*.*", true},   {"10.0.0.50", "10.0.0.1-50", true},
      {"10.0.0.51", "10.0.0.1-50", false},    {"1.2.3.4", "", false},
      {"1.2.3.4", "9.9.9.9;1.2.3.*", true},   {"1.2.3.4", "9.9.9.9;;1.2.3.*", false},  // an empty piece ends it
      {"1.2.3.4", "bad;1.2.3.4", true},       {"1.2", "1.2.0.0", true},                  // missing numbers are 0
  };
  // An unparsable mask is skipped and the next one is still tried, but an empty piece stops the
  // scan, so nothing after ";;" is tried.
  for (const auto& c : cases)
    EXPECT_EQ(MatchIpMasks(c.m_Address, c.m_Masks), c.m_Match) << c.m_Address << " in " << c.m_Masks;
}

class IpAccessTest : public CAccountsTest {};

TEST_F(IpAccessTest, AbsoluteDenyOnTheDefaultSetRefusesAtConnect) {
  CUser* system = CUser::FirstDefault();
  // Every address is denied except 127.0.0.1. This refuses at connect only once m_Absolute is set.
  system->m_Access.m_DenyMasks = "*.*.*.*";
  system->m_Access.m_AllowMasks = "127.0.0.1";
  EXPECT_FALSE(IsIpBanned("10.1.1.1"));  // not absolute: decided at login
  system->m_Access.m_Absolute = 1;
  EXPECT_TRUE(IsIpBanned("10.1.1.1"));
  EXPECT_FALSE(IsIpBanned("127.0.0.1"));
  // At login the absolute default set is not examined again.
  EXPECT_TRUE(IsIpAllowedForUser(*AddUser("bob"), "10.1.1.1"));
}

TEST_F(IpAccessTest, AllowOnAnyLevelLiftsADenyAtLogin) {
  CUser* bob = AddUser("bob");
  CUser* visitor = Record("Visitor", KIND_CLASS);
  // A deny on the class Visitor is enough to refuse bob from 10.0.0.1. An allow on bob himself
  // lifts it for that one address only.
  visitor->m_Access.m_DenyMasks = "10.*.*.*";
  EXPECT_FALSE(IsIpAllowedForUser(*bob, "10.0.0.1"));
  EXPECT_TRUE(IsIpAllowedForUser(*bob, "11.0.0.1"));
  bob->m_Access.m_AllowMasks = "10.0.0.1";
  EXPECT_TRUE(IsIpAllowedForUser(*bob, "10.0.0.1"));
  EXPECT_FALSE(IsIpAllowedForUser(*bob, "10.0.0.2"));
}

TEST_F(IpAccessTest, NoDefaultSetRefusesEveryAddress) {
  CUser* bob = AddUser("bob");
  // Without the default set, both checks refuse every address and an error is logged.
  CUser::DeleteUser("System", KIND_DEFAULT);
  EXPECT_TRUE(IsIpBanned("1.2.3.4"));
  EXPECT_FALSE(IsIpAllowedForUser(*bob, "1.2.3.4"));
  EXPECT_TRUE(m_Log.Has("IsIpBanned(): Unable to resolve default values. Denying.", 'E'));
}

TEST_F(IpAccessTest, AddIpMaskAppendsToTheDenyList) {
  CUser* bob = AddUser("bob");
  // Masks are appended to the deny list with ';' between them, and the new one takes effect at the
  // next login check.
  AddIpMask(*bob, "1.2.3.4");
  AddIpMask(*bob, "5.6.7.8");
  EXPECT_EQ(bob->m_Access.m_DenyMasks, "1.2.3.4;5.6.7.8");
  EXPECT_FALSE(IsIpAllowedForUser(*bob, "5.6.7.8"));
}

}  // namespace
