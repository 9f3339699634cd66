/*
 * Tests of the host's command-line reading: HasSwitch looks for one switch anywhere in a whole
 * line of text, and ParseCommandLine turns a word list into an SCommandLine holding a folder, a
 * path-replacement pair and flags.
 */
#include "host/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// A switch matches only as a whole word, so -quieter and x-quiet miss; letter case is ignored on
// both sides, and an empty line finds nothing.
TEST(CommandLine, SwitchesMatchAsWholeWordsInAnyCase) {
  struct {
    const char* m_Line;
    const char* m_Switch;
    bool m_Found;
  } cases[] = {
      {"-quiet", "-quiet", true},          {"x -QUIET", "-quiet", true},      {"-quiet y", "-quiet", true},
      {"-quieter", "-quiet", false},       {"x-quiet", "-quiet", false},      {"NotService", "notservice", true},
      {"--dir /x notservice", "notservice", true}, {"", "-quiet", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasSwitch(c.m_Line, c.m_Switch), c.m_Found) << c.m_Line;
}

// Unknown words such as bogus are skipped, switch names match in any case, and a value is taken
// from the next word or from after '='.
TEST(CommandLine, ParsesDirReplacePathsAndIgnoresUnknownWords) {
  SCommandLine line = ParseCommandLine(
      {"--dir", "/srv/zarn", "bogus", "-replacepathfrom", "D:\\", "-ReplacePathTo", "E:\\old dir", "-Quiet"});
  EXPECT_EQ(line.m_Dir, "/srv/zarn");
  EXPECT_EQ(line.m_ReplacePathFrom, "D:\\");
  EXPECT_EQ(line.m_ReplacePathTo, "E:\\old dir");
  EXPECT_TRUE(line.m_Quiet);
  EXPECT_FALSE(line.m_NotService);
  EXPECT_FALSE(line.m_Help);
  EXPECT_TRUE(ParseCommandLine({"--help"}).m_Help);
  EXPECT_EQ(ParseCommandLine({"--dir=/a"}).m_Dir, "/a");
  EXPECT_EQ(ParseCommandLine({"-ReplacePathFrom"}).m_ReplacePathFrom, "") << "missing value reads empty";
}

}  // namespace
