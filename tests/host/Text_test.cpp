/*
 * Checks that HasControlBytes flags, and EscapeControlBytes turns into '?', the bytes 0x00 to 0x1F
 * and 0x7F, while space, '~', UTF-8 and other high bytes pass through unchanged.
 */
#include "host/Text.h"

#include <gtest/gtest.h>

TEST(ControlBytes, BoundariesOfTheRange) {
  struct {
    std::string m_Text;
    bool m_Has;
    const char* m_Escaped;
  } cases[] = {
      {"plain name.txt", false, "plain name.txt"},
      {std::string("a\0b", 3), true, "a?b"},
      {"\x1f\x20\x7e\x7f", true, "? ~?"},
      {"tab\there", true, "tab?here"},
      {"caf\xc3\xa9 \xff", false, "caf\xc3\xa9 \xff"},  // UTF-8 and high bytes are names, not controls
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasControlBytes(c.m_Text), c.m_Has) << c.m_Escaped;
    EXPECT_EQ(EscapeControlBytes(c.m_Text), c.m_Escaped);
  }
  // With true as the second argument, tab is kept, but newline is still replaced.
  EXPECT_EQ(EscapeControlBytes("a\tb\nc", true), "a\tb?c");
}
