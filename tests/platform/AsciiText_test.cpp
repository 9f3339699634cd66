#include "platform/AsciiText.h"

#include <gtest/gtest.h>

namespace {

// Only A-Z and a-z change: a byte of a UTF-8 name or of a Latin-1 ini file never folds, whatever
// the locale, so two names that differ there never compare equal.
TEST(AsciiText, OnlyAsciiLettersFold) {
  EXPECT_EQ(platform::LowerAscii("AbZ@[`{\xC3\x89\xC0"), "abz@[`{\xC3\x89\xC0");
  EXPECT_EQ(platform::UpperAscii('z'), 'Z');
  EXPECT_EQ(platform::UpperAscii('\xE0'), '\xE0');
  EXPECT_TRUE(platform::EqualsIgnoringAsciiCase("Pub\\Readme.TXT", "pub\\README.txt"));
  EXPECT_FALSE(platform::EqualsIgnoringAsciiCase("\xC3\xA9", "\xC3\x89"));
  EXPECT_FALSE(platform::EqualsIgnoringAsciiCase("ab", "abc"));
  EXPECT_TRUE(platform::IsAsciiLetter('q'));
  EXPECT_FALSE(platform::IsAsciiLetter('\xC0'));
}

TEST(AsciiText, TrimRemovesOnlyTheBlanksAsked) {
  EXPECT_EQ(platform::TrimAscii(" \t value \t "), "value");
  EXPECT_EQ(platform::TrimAscii(" value\r"), "value\r");
  EXPECT_EQ(platform::TrimAscii(" value\r\n", " \t\r\n"), "value");
  EXPECT_EQ(platform::TrimAscii(" \t "), "");
  EXPECT_EQ(platform::TrimAscii("a b"), "a b");
}

}  // namespace
