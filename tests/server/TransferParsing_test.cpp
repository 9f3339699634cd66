// The parsing and arithmetic at the edge of the transfer commands: PORT text, REST offset, the
// ratio rule and the LIST/NLST argument split.
#include <gtest/gtest.h>

#include "server/DataConnection.h"
#include "server/ListCommands.h"
#include "server/TransferCommands.h"

// Refused here: a trailing blank, a number over 255, five numbers, a trailing comma, an empty
// field, a leading sign, a number too large for any integer, and empty text. Seven numbers are
// still accepted.
TEST(ParsePortText, AcceptsOnlySixNumbersOfDigitsAndCommas) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"127,0,0,1,4,1", true},      {"10,0,0,1,4,1 ", false},  {"10,0,0,1,256,1", false},
      {"10,0,0,1,4", false},        {"10,0,0,1,4,", false},    {"10,,0,1,4,1", false},
      {"+10,0,0,1,4,1", false},     {"1,2,3,4,5,6,7", true},   {"99999999999999999999,0,0,1,4,1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    int n[6] = {};
    EXPECT_EQ(ParsePortText(c.text, n), c.ok) << c.text;
  }
  // The port comes from the last two numbers as high and low byte: 200 * 256 + 7 = 51207.
  int n[6] = {};
  ASSERT_TRUE(ParsePortText("127,0,0,1,200,7", n));
  EXPECT_EQ(n[4] * 256 + n[5], 200 * 256 + 7);
}

// Leading blanks and a sign are taken, reading stops at the first non-digit, and text with no
// digits gives 0. An offset past 32 bits must come back whole.
TEST(ParseRestOffset, ReadsTheLeadingNumberAndIgnoresTheRest) {
  struct Case {
    const char* text;
    int64_t value;
  };
  const Case cases[] = {
      {"100", 100}, {"  42", 42}, {"abc", 0}, {"0", 0}, {"-5", -5}, {"+7x", 7}, {"12 34", 12},
      {"5000000000", 5000000000LL},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRestOffset(c.text), c.value) << c.text;
  // For a value too large for 64 bits, only a positive result is required.
  EXPECT_GT(ParseRestOffset("99999999999999999999999999"), 0);
}

// With 3000 bytes the requested file counts 3000 / 1024 + 1 = 3 Kbytes. So 3 uploaded covers 0 + 3
// and passes, 2 does not, and after 1 downloaded 3 no longer covers 4. A zero-byte file still
// counts 1, which 1 uploaded covers.
TEST(IsWithinRatio, FilesAndKbytesAtTheirBoundaries) {
  // Files: uploaded x d must exceed downloaded x u.
  EXPECT_FALSE(IsWithinRatio(true, 0, 0, 1, 1, 0));
  EXPECT_TRUE(IsWithinRatio(true, 1, 0, 1, 1, 0));
  EXPECT_FALSE(IsWithinRatio(true, 1, 1, 1, 1, 0));
  EXPECT_TRUE(IsWithinRatio(true, 1, 2, 3, 1, 0));
  // Kbytes: the requested file counts size / 1024 + 1.
  EXPECT_FALSE(IsWithinRatio(false, 2, 0, 1, 1, 3000));
  EXPECT_TRUE(IsWithinRatio(false, 3, 0, 1, 1, 3000));
  EXPECT_FALSE(IsWithinRatio(false, 3, 1, 1, 1, 3000));
  EXPECT_TRUE(IsWithinRatio(false, 1, 0, 1, 1, 0));
}

TEST(SplitLsArgument, OptionsDirectoryAndPattern) {
  struct Case {
    const char* parameter;
    bool isList;
    const char* options;
    const char* directory;
    const char* pattern;
  };
  const Case cases[] = {
      {"", true, "-l", "", ""},
      {"", false, "-", "", ""},
      {"-C", true, "-Cl", "", ""},
      {"  -la  /pub", false, "-la", "/pub", ""},
      {"/pub/*.txt", false, "-", "/pub", "*.txt"},
      {"*.*", true, "-l", "", "*.*"},
      {"/*", false, "-", "/", "*"},
      {"sub\\a?c", false, "-", "sub", "a?c"},
      {"-R x/y", false, "-R", "x/y", ""},
  };
  for (const Case& c : cases) {
    SLsArgument a = SplitLsArgument(c.parameter, c.isList);
    EXPECT_EQ(a.m_Options, c.options) << c.parameter;
    EXPECT_EQ(a.m_Directory, c.directory) << c.parameter;
    EXPECT_EQ(a.m_Pattern, c.pattern) << c.parameter;
  }
}
