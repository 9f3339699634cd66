// The verb scan: where a verb ends, which stop bytes are legal, what becomes the parameter.
#include "server/ControlLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row: a name that also names the test instance, the raw input, and the expected verb flag,
// verb and parameter.
struct SScanCase {
  const char* m_Name;
  std::string m_Line;
  bool m_Ok;
  std::string m_Verb;
  std::string m_Parameter;
};

// The fixture adds nothing; each parameter value is one complete case.
class ScanControlLineCases : public ::testing::TestWithParam<SScanCase> {};

TEST_P(ScanControlLineCases, SplitsVerbAndParameter) {
  const SScanCase& c = GetParam();
  SControlLine line = ScanControlLine(c.m_Line);
  // The cases show a verb of at most eight bytes passing and nine failing, counting any high bytes
  // before the letters; only ASCII letters are upper-cased.
  EXPECT_EQ(line.m_VerbOk, c.m_Ok);
  // m_Verb is filled even when m_VerbOk is false, as for nine letters or a tab, which ends the
  // verb but is not a legal stop byte.
  EXPECT_EQ(line.m_Verb, c.m_Verb);
  // The parameter starts after exactly one blank and runs untrimmed to CR, LF, NUL or the end of
  // the text; a leading blank thus gives an empty verb.
  EXPECT_EQ(line.m_Parameter, c.m_Parameter);
}

// The last argument names each instance by m_Name, so every m_Name must be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    ScanControlLine, ScanControlLineCases,
    ::testing::Values(
        SScanCase{"LowerCaseVerbIsUpperCased", "noop\r\n", true, "NOOP", ""},
        SScanCase{"ParameterRunsToCr", "USER anonymous\r\n", true, "USER", "anonymous"},
        SScanCase{"LoneLfEndsTheLine", "USER a\n", true, "USER", "a"},
        SScanCase{"ParameterIsNotTrimmed", "CWD  two  \r\n", true, "CWD", " two  "},
        SScanCase{"ParameterKeepsItsCase", "retr MiXeD.txt\r\n", true, "RETR", "MiXeD.txt"},
        SScanCase{"SecondLineIsIgnored", "NOOP a\r\nHELP b\r\n", true, "NOOP", "a"},
        SScanCase{"EightLetterVerbPasses", "abcdefgh x\r\n", true, "ABCDEFGH", "x"},
        SScanCase{"NineLetterVerbFails", "abcdefghi\r\n", false, "ABCDEFGHI", ""},
        SScanCase{"TabAfterVerbFails", "NOOP\tx\r\n", false, "NOOP", ""},
        SScanCase{"LeadingTabFails", "\tNOOP\r\n", false, "", ""},
        SScanCase{"LeadingBlankGivesEmptyVerb", " NOOP\r\n", true, "", "NOOP"},
        SScanCase{"EmptyLineGivesEmptyVerb", "\r\n", true, "", ""},
        SScanCase{"NulEndsVerbWithoutParameter", std::string("NOOP\0junk\r\n", 11), true, "NOOP", ""},
        SScanCase{"NulEndsParameter", std::string("USER ab\0cd\r\n", 12), true, "USER", "ab"},
        SScanCase{"EndOfTextEndsVerb", "WHO", true, "WHO", ""},
        SScanCase{"SubCommandLineWithoutLineEnd", "msg hello there", true, "MSG", "hello there"},
        SScanCase{"TelnetAbortPrefixIsPartOfVerb", "\xFF\xF4\xF2" "abor\r\n", true, "\xFF\xF4\xF2" "ABOR", ""},
        SScanCase{"LongTelnetAbortPrefixFits", "\xFF\xF4\xFF\xF2" "ABOR\r\n", true, "\xFF\xF4\xFF\xF2" "ABOR", ""},
        SScanCase{"HighBytesAreNotFolded", "\xE4\xF6x\r\n", true, "\xE4\xF6X", ""}),
    [](const ::testing::TestParamInfo<SScanCase>& param) { return param.param.m_Name; });

}  // namespace
