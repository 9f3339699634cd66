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
