#include "platform/Wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SWildcardCase {
  const char* m_Pattern;
  const char* m_Name;
  bool m_Matches;
};

constexpr SWildcardCase kCases[] = {
    // "*.*" and "*" match everything, with or without a dot.
    {"*.*", "README", true},
    {"*.*", "a.txt", true},
    {"*.*", ".hidden", true},
    {"*", "a.b.c", true},
    {"*", "", true},
    // A trailing ".*" also matches a name without the extension.
    {"readme.*", "README", true},
    {"readme.*", "readme.md", true},
    {"readme.*", "readmex", false},
    // Case folds for ASCII letters only.
    {"*.TXT", "notes.txt", true},
    {"Ab?", "aBc", true},
    {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", false},
    // "?" is exactly one character, a UTF-8 sequence counting as one.
    {"a?c", "ac", false},
    {"a?c", "abbc", false},
    {"??", "\xC3\xA9x", true},
    {"?", "\xC3\xA9", true},
    {"???", "\xC3\xA9x", false},
    // Stars anywhere, including several in a row and at both ends.
    {"*a*b*", "xxaxxbxx", true},
    {"*a*b*", "xxbxxaxx", false},
    {"a**b", "ab", true},
    {"*.log", "x.log.old", false},
    {"*.log", "x.old.log", true},
    // Literal text must match whole.
    {"abc", "abcd", false},
    {"abc", "ab", false},
    {"", "", true},
    {"", "a", false},
};

TEST(MatchWildcard, MatchesEveryPatternAndNameOfTheTable) {
  for (const SWildcardCase& c : kCases) {
    EXPECT_EQ(platform::MatchWildcard(c.m_Pattern, c.m_Name), c.m_Matches)
        << "pattern \"" << c.m_Pattern << "\" name \"" << c.m_Name << "\"";
  }
}

// The two readings of a pattern side by side: file look-ups take a trailing ".*" as "any extension
// or none", the accounts' pattern lists as a dot and anything. Everything else reads the same.
TEST(MatchWildcard, DotStarIsTheOnlyDifferenceBetweenLookUpsAndPatternLists) {
  struct SCase {
    const char* m_Pattern;
    const char* m_Name;
    bool m_LookUp;  // EDotStar::AnyExtensionOrNone
    bool m_List;    // EDotStar::Literal
  } const cases[] = {
      {"*.*", "README", true, false},
      {"readme.*", "readme", true, false},
      {"*.*", "a.txt", true, true},
      {"readme.*", "readme.md", true, true},
      {"*", "", true, true},
      {"", "", true, true},
      {"", "a", false, false},
      {"*.EXE", "tool.exe", true, true},
      {"*.exe", "a.exe.txt", false, false},
      // Only A-Z fold, whatever the locale.
      {"\xC3\xA9", "\xC3\x89", false, false},
      {"\xC0", "\xE0", false, false},
      // "?" is one character, a UTF-8 sequence counting as one.
      {"a?c", "a\xC3\xA9" "c", true, true},
      {"a??c", "a\xC3\xA9" "c", false, false},
      // A star or question mark in the name is a byte like any other.
      {"*.exe", "*x.exe", true, true},
      {"*.exe", "**.exe", true, true},
      {"?.com", "?.com", true, true},
      {"*", "*x", true, true},
      {"a*", "*a", false, false},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(platform::MatchWildcard(c.m_Pattern, c.m_Name), c.m_LookUp) << c.m_Pattern << " ~ " << c.m_Name;
    EXPECT_EQ(platform::MatchWildcard(c.m_Pattern, c.m_Name, platform::EDotStar::Literal), c.m_List)
        << c.m_Pattern << " ~ " << c.m_Name;
  }
}

TEST(MatchWildcardList, AnyLineMatches) {
  EXPECT_TRUE(platform::MatchWildcardList("*.exe\n*.com", "X.COM"));
  EXPECT_TRUE(platform::MatchWildcardList("*.exe\r\n*.com", "x.com"));
  EXPECT_TRUE(platform::MatchWildcardList("*.exe\r*.com", "x.com"));
  EXPECT_FALSE(platform::MatchWildcardList("*.exe\n*.com", "x.bat"));
  EXPECT_FALSE(platform::MatchWildcardList("*.*", "README"));
  // An empty line (also between CR and LF) matches only an empty name.
  EXPECT_TRUE(platform::MatchWildcardList("a\n", ""));
  EXPECT_TRUE(platform::MatchWildcardList("a\r\nb", ""));
  EXPECT_FALSE(platform::MatchWildcardList("", "a"));
}

// A backtracking matcher takes exponential time here; the iterative one answers at once.
TEST(MatchWildcard, ManyStarsAgainstALongMissStayFast) {
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  pattern += "*b";
  std::string name(5000, 'a');
  EXPECT_FALSE(platform::MatchWildcard(pattern, name));
  EXPECT_TRUE(platform::MatchWildcard(pattern, name + "b"));
}

}  // namespace
