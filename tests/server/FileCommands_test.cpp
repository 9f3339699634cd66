// The MDTM time text: calendar time in UTC, whatever the host's time zone, past 2038 too.
#include "server/FileCommands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(MdtmTimeText, IsUtcCalendarTimeInFourteenDigits) {
  // A zone far from UTC must not shift the text.
  setenv("TZ", "Pacific/Kiritimati", 1);
  tzset();
  struct {
    int64_t m_Seconds;
    const char* m_Text;
  } const kCases[] = {
      {0, "19700101000000"},
      {631152000, "19900101000000"},
      {951782399, "20000228235959"},
      {951782400, "20000229000000"},
      {2147483648, "20380119031408"},
      {4102444799, "20991231235959"},
      {-1, "19691231235959"},
  };
  for (const auto& c : kCases) EXPECT_EQ(MdtmTimeText(c.m_Seconds), c.m_Text) << c.m_Seconds;
  unsetenv("TZ");
  tzset();
}

}  // namespace
