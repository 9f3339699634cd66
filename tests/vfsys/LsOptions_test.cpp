/*
 * Checks how SLsOptions turns ls option letters into flag bits. Each case starts from
 * Defaults(true), applies one letter string and compares the whole flag word with an expected
 * value, so a bit set or cleared by mistake also fails. A second test shows that the
 * links-as-files bit follows the argument to Defaults and that "L" sets it.
 */
#include "vfsys/LsOptions.h"

#include <gtest/gtest.h>

namespace {

// The flags Defaults(true) gives before any letter is applied, as the "" case shows.
constexpr uint32_t BASE = LSO_ONE_PER_LINE | LSO_DOT_FILES | LSO_LINKS_AS_FILES;
// What "l" gives: it clears LSO_ONE_PER_LINE from BASE and adds LSO_LONG and LSO_TOTAL.
constexpr uint32_t LONG_ON = LSO_DOT_FILES | LSO_LINKS_AS_FILES | LSO_LONG | LSO_TOTAL;

struct SCase {
  const char* m_Letters;
  uint32_t m_Expected;
};

// Later letters override earlier ones; letters outside the accepted set change nothing.
TEST(SLsOptions, LettersSetAndClearTheirFlags) {
  const SCase cases[] = {
      {"", BASE},
      {"l", LONG_ON},
      {"Cl", LONG_ON},  // LIST appends "l" after the client's "C": long lines win
      {"lC", (LONG_ON & ~LSO_LONG) | LSO_COLUMNS},
      {"l1", (LONG_ON & ~LSO_LONG) | LSO_ONE_PER_LINE},
      {"lS", (LONG_ON & ~LSO_TOTAL) | LSO_SINGLE},
      {"Sl", LONG_ON | LSO_SINGLE},
      {"Rd", BASE | LSO_SINGLE},
      {"dR", BASE | LSO_SINGLE | LSO_RECURSIVE},
      {"a", BASE | LSO_ALL},
      {"cu", BASE | LSO_ACCESS_TIME},
      {"uc", BASE | LSO_CHANGE_TIME},
      {"FiIs", BASE | LSO_CLASSIFY | LSO_IDENTITY | LSO_INDEX | LSO_BLOCKS},
      {"TfgkoqrtA", BASE},
      {"zZxy!-+\t", BASE},
      {"lzR", LONG_ON | LSO_RECURSIVE},
  };
  for (const SCase& c : cases) {
    SLsOptions options = SLsOptions::Defaults(true);
    options.Apply(c.m_Letters);
    // The letters go into the failure message so that a mismatch names its case.
    EXPECT_EQ(options.m_Flags, c.m_Expected) << "letters \"" << c.m_Letters << "\"";
  }
}

TEST(SLsOptions, LinksAsFilesDefaultFollowsTheSettingAndLetterLTurnsItOn) {
  SLsOptions options = SLsOptions::Defaults(false);
  EXPECT_FALSE(options.Has(LSO_LINKS_AS_FILES));
  options.Apply("L");
  EXPECT_TRUE(options.Has(LSO_LINKS_AS_FILES));
}

}  // namespace
