// Reply lines: the hyphen on every line that more text follows, CR LF, code 0 sent bare.
#include "server/ReplyFormat.h"

#include <gtest/gtest.h>

namespace {

struct SFormatCase {
  const char* m_Name;
  int m_Code;
  const char* m_Text;
  const char* m_Wire;
};

class FormatReplyCases : public ::testing::TestWithParam<SFormatCase> {};

// Code 0 drops the prefix entirely, and a code under 100 is zero-padded to three digits, so 7
// becomes 007.
TEST_P(FormatReplyCases, WritesReplyLines) {
  const SFormatCase& c = GetParam();
  EXPECT_EQ(FormatReply(c.m_Code, c.m_Text), c.m_Wire);
}

// Text is split at each LF. Every line but the last gets "ddd-" and the last gets "ddd ", and one
// trailing LF adds no line. So "a\n\n" gives a continued "a" and an empty final line.
INSTANTIATE_TEST_SUITE_P(
    FormatReply, FormatReplyCases,
    ::testing::Values(
        SFormatCase{"OneLine", 200, "Command okay.", "200 Command okay.\r\n"},
        SFormatCase{"TwoLinesEachEndingInLf", 200, "first\nsecond\n", "200- first\r\n200 second\r\n"},
        SFormatCase{"LastLineWithoutLf", 220, "a\nb", "220- a\r\n220 b\r\n"},
        SFormatCase{"TrailingLfAddsNoEmptyLine", 214, "only\n", "214 only\r\n"},
        SFormatCase{"EmptyLineInsideKeepsHyphen", 214, "a\n\nb", "214- a\r\n214- \r\n214 b\r\n"},
        SFormatCase{"TwoTrailingLfsEndInEmptyLine", 214, "a\n\n", "214- a\r\n214 \r\n"},
        SFormatCase{"EmptyText", 200, "", "200 \r\n"},
        SFormatCase{"CodeZeroGoesOutBare", 0, "first\nsecond\n", "first\r\nsecond\r\n"},
        SFormatCase{"ShortCodeIsPadded", 7, "x", "007 x\r\n"}),
    [](const ::testing::TestParamInfo<SFormatCase>& param) { return param.param.m_Name; });

}  // namespace
