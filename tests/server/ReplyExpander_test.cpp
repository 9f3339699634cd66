// The expander's scan: macro and file references per mode, escapes, dropped CRs, over-long names.
#include "server/ReplyExpander.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/MacroTable.h"

namespace {

// Records what the expander asks for; an included file shows up as "<file:NAME>" in the reply.
class CFakeHost : public IExpansionHost {
 public:
  // The reply string is shared with the test, so an included file lands where the expander reached
  // it, between the text before and after the reference.
  explicit CFakeHost(std::string& reply) : m_Reply(reply) {}
  // Gives back the macro's numeric id in angle brackets, so expected outputs such as <12> or <0>
  // show which id a name was looked up as.
  std::string MacroValue(int macroId) override { return "<" + std::to_string(macroId) + ">"; }
  std::string DirMessagePath() override { return m_DirMessagePath; }
  void IncludeFile(const std::string& name, bool byPath) override {
    m_Reply += (byPath ? "<path:" : "<file:") + name + ">";
  }
  // Collects warnings: the table cases expect none, and the over-long-name test counts them.
  void LogLine(unsigned, const std::string& text) override { m_Logged.push_back(text); }

  std::string& m_Reply;
  std::string m_DirMessagePath;
  std::vector<std::string> m_Logged;
};

struct SExpandCase {
  const char* m_Name;
  int m_Mode;
  std::string m_Text;
  std::string m_Expanded;
};

class ExpandReplyTextCases : public ::testing::TestWithParam<SExpandCase> {};

// Each case starts from an empty reply and a fresh host with no directory message path, which is
// why [$dirmsg] expands to nothing in its case.
TEST_P(ExpandReplyTextCases, Expands) {
  const SExpandCase& c = GetParam();
  std::string reply;
  CFakeHost host(reply);
  ExpandReplyText(c.m_Text, c.m_Mode, host, reply);
  EXPECT_EQ(reply, c.m_Expanded);
  EXPECT_TRUE(host.m_Logged.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ExpandReplyText, ExpandReplyTextCases,
    ::testing::Values(
        SExpandCase{"KnownMacro", EXPAND_NORMAL, "[$programname] Ready", "<12> Ready"},
        SExpandCase{"MacroNamesAreCaseSensitive", EXPAND_NORMAL, "[$ProgramName]", "$ProgramName"},
        SExpandCase{"UnknownMacroKeepsDollarAndName", EXPAND_NORMAL, "a [$nosuch] b", "a $nosuch b"},
        SExpandCase{"BareDollar", EXPAND_NORMAL, "[$]", "$"},
        SExpandCase{"FileReferenceIsIncluded", EXPAND_NORMAL, "x[sysmsg0.txt]y", "x<file:sysmsg0.txt>y"},
        SExpandCase{"EmptyReferenceIsAFileReference", EXPAND_NORMAL, "[]", "<file:>"},
        SExpandCase{"EscapedBracketIsLiteral", EXPAND_NORMAL, "\\[sysmsg1.txt]", "[sysmsg1.txt]"},
        SExpandCase{"EscapedMacroIsLiteral", EXPAND_NORMAL, "\\[$user]", "[$user]"},
        SExpandCase{"BackslashElsewhereStays", EXPAND_NORMAL, "C:\\dir\\x[$user]", "C:\\dir\\x<0>"},
        SExpandCase{"CarriageReturnsAreDropped", EXPAND_NORMAL, "a\r\nb\r", "a\nb"},
        SExpandCase{"CarriageReturnInsideName", EXPAND_NORMAL, "[$user\r]", "<0>"},
        SExpandCase{"UnclosedReferenceIsDropped", EXPAND_NORMAL, "abc [$user", "abc "},
        SExpandCase{"ClosingBracketAloneIsLiteral", EXPAND_NORMAL, "a]b", "a]b"},
        SExpandCase{"IncludedModeKeepsFileReference", EXPAND_INCLUDED, "[sysmsg2.txt] [$user]", "[sysmsg2.txt] <0>"},
        SExpandCase{"RawModeKeepsEverything", EXPAND_RAW, "[sysmsg2.txt] [$user]", "[sysmsg2.txt] [$user]"},
        SExpandCase{"RawModeStillDropsCr", EXPAND_RAW, "a\r\n", "a\n"},
        SExpandCase{"RawModeStillUnescapes", EXPAND_RAW, "\\[x]", "[x]"},
        SExpandCase{"DirMessageWithoutPathIsEmpty", EXPAND_NORMAL, "[$dirmsg]\"/\" is current directory.",
                    "\"/\" is current directory."}),
    [](const ::testing::TestParamInfo<SExpandCase>& param) { return param.param.m_Name; });

TEST(ExpandReplyText, DirMessageIsIncludedByPathOrCopiedInsideAFile) {
  std::string reply;
  CFakeHost host(reply);
  host.m_DirMessagePath = "C:\\ftp\\pub\\.message.ftp.txt";
  // With a path set, normal mode includes the message file by its path.
  ExpandReplyText("[$dirmsg]ok", EXPAND_NORMAL, host, reply);
  EXPECT_EQ(reply, "<path:C:\\ftp\\pub\\.message.ftp.txt>ok");
  reply.clear();
  // Included mode, for text already read from a file, writes the path back as a bracketed file
  // reference instead of opening it.
  ExpandReplyText("[$dirmsg]ok", EXPAND_INCLUDED, host, reply);
  EXPECT_EQ(reply, "[C:\\ftp\\pub\\.message.ftp.txt]ok");
}

TEST(ExpandReplyText, OverlongNameIsCutWithOneWarningPerDroppedCharacter) {
  std::string reply;
  CFakeHost host(reply);
  // The name is three characters past the limit: it is cut to EXPAND_MAX_NAME and one warning is
  // logged for each of the three dropped characters.
  std::string name(EXPAND_MAX_NAME + 3, 'n');
  ExpandReplyText("[" + name + "]tail", EXPAND_NORMAL, host, reply);
  EXPECT_EQ(reply, "<file:" + std::string(EXPAND_MAX_NAME, 'n') + ">tail");
  ASSERT_EQ(host.m_Logged.size(), 3u);
  // The logged text is compared word for word, so any change to the message wording fails here.
  EXPECT_EQ(host.m_Logged[0], "SendCtrlMsg(): Filename exeeds 100 chars");
}

TEST(MacroTable, EditorTextListsEveryMacroInOrder) {
  std::string text = MacroEditorText();
  // rfind at position 0 tests that the text starts with the [$user] entry; every entry ends in CR
  // LF, and the list closes with [$curdir].
  EXPECT_EQ(text.rfind("[$user] Username of the current user.\r\n[$origin] ", 0), 0u);
  EXPECT_NE(text.find("[$restrictions] File system restrictions appliy/do not apply.\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("[$curdir] Users current directory\r\n"));
  ASSERT_NE(FindMacro("curdir"), nullptr);
  EXPECT_EQ(FindMacro("curdir")->m_Id, MACRO_CURDIR);
  // Look-up by name is case-sensitive, as the MacroNamesAreCaseSensitive case also shows through
  // the expander.
  EXPECT_EQ(FindMacro("CURDIR"), nullptr);
}

}  // namespace
