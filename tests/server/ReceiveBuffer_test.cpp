// Line assembly from received chunks: every line of a chunk is taken in order, what follows a
// line end starts the next line, and the length limit holds for each line wherever it starts.
#include "server/ReceiveBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Feeds the chunks as a session reads a socket: a read only when no line waits, each read taking
// at most the room the buffer offers (the rest of the chunk waits for the next read). Returns
// the lines taken, "<too long>" where the limit was hit (and stops there), and "<held>" when
// part of a line is still waiting at the end.
std::vector<std::string> Feed(const std::vector<std::string>& chunks) {
  CReceiveBuffer buffer;
  std::vector<std::string> taken;
  for (const std::string& chunk : chunks) {
    size_t pos = 0;
    while (pos < chunk.size() || buffer.HasLine()) {
      if (!buffer.HasLine()) {
        size_t count = std::min(chunk.size() - pos, static_cast<size_t>(std::max(buffer.ReadRoom(), 0)));
        std::memcpy(buffer.ReadArea(), chunk.data() + pos, count);
        pos += count;
        buffer.Commit(static_cast<int>(count));
      }
      std::string line;
      CReceiveBuffer::ETake result = buffer.TakeLine(line);
      if (result == CReceiveBuffer::ETake::TooLong) {
        taken.push_back("<too long>");
        return taken;
      }
      if (result == CReceiveBuffer::ETake::Line) taken.push_back(line);
    }
  }
  if (buffer.EndsWithinLine()) taken.push_back("<held>");
  return taken;
}

struct SFeedCase {
  const char* m_Name;
  std::vector<std::string> m_Chunks;
  std::vector<std::string> m_Lines;
};

void PrintTo(const SFeedCase& c, std::ostream* os) { *os << c.m_Name; }

class ReceiveBufferCases : public ::testing::TestWithParam<SFeedCase> {};

TEST_P(ReceiveBufferCases, TakesEveryLineInOrder) {
  EXPECT_EQ(Feed(GetParam().m_Chunks), GetParam().m_Lines);
}

const std::string kLongest = "NOOP " + std::string(259, 'a') + std::string("\0\r\n", 3);  // 267 bytes
const std::string kTooLong = "NOOP " + std::string(260, 'a') + std::string("\0\r\n", 3);  // 268 bytes

INSTANTIATE_TEST_SUITE_P(
    ReceiveBuffer, ReceiveBufferCases,
    ::testing::Values(
        SFeedCase{"TwoLinesOfOneChunk", {"NOOP\r\nHELP\r\n"}, {"NOOP\r\n", "HELP\r\n"}},
        SFeedCase{"PartialTailStartsTheNextLine", {"NOOP\r\nHE", "LP SI", "TE\r\n"}, {"NOOP\r\n", "HELP SITE\r\n"}},
        SFeedCase{"PartialLineIsHeld", {"NOOP\r\nHE"}, {"NOOP\r\n", "<held>"}},
        SFeedCase{"LoneCrAndLoneLfEndLines", {"A\rB\nC\r\n"}, {"A\r", "B\n", "C\r\n"}},
        SFeedCase{"LfOfACrLfInTheNextChunkIsDropped", {"A\r", "\nB\r\n", "\n"}, {"A\r", "B\r\n"}},
        SFeedCase{"EmptyCrLfLineIsALine", {"\r\nA\r\n"}, {"\r\n", "A\r\n"}},
        SFeedCase{"NulStaysInTheLine", {std::string("A\0B\r\nC\r\n", 8)}, {std::string("A\0B\r\n", 5), "C\r\n"}},
        SFeedCase{"TrailingBackspacesAreDropped", {"A\r\nB\b\b"}, {"A\r\n", "<held>"}},
        SFeedCase{"ChunkOfBackspacesDropsThePartialLine", {"AB", "\b\b", "C\r\n"}, {"C\r\n"}},
        SFeedCase{"InnerBackspacesStay", {"A\bB\r\n"}, {"A\bB\r\n"}},
        SFeedCase{"LongestLinePasses", {kLongest + "NOOP\r\n"}, {kLongest, "NOOP\r\n"}},
        SFeedCase{"LongestLinePassesAfterShortOnes", {"NOOP\r\n" + kLongest + "NOOP\r\n"},
                  {"NOOP\r\n", kLongest, "NOOP\r\n"}},
        SFeedCase{"LineOfTheLimitIsTooLong", {kTooLong}, {"<too long>"}},
        SFeedCase{"LineOfTheLimitAfterShortOnesIsTooLong", {"NOOP\r\nNOOP\r\n" + kTooLong + "NOOP\r\n"},
                  {"NOOP\r\n", "NOOP\r\n", "<too long>"}},
        SFeedCase{"LineWithoutEndReachingTheLimitIsTooLong",
                  {"NOOP\r\n" + std::string(150, 'a'), std::string(150, 'b')},
                  {"NOOP\r\n", "<too long>"}},
        SFeedCase{"LoneLineEndsOverSeveralReadsAreDropped", {std::string(1000, '\n') + "A\r\n" + std::string(300, 'x')},
                  {"A\r\n", "<too long>"}}),
    [](const ::testing::TestParamInfo<SFeedCase>& param) { return param.param.m_Name; });

TEST(ReceiveBuffer, RoomShrinksWithTheHeldLineAndGrowsAsLinesAreTaken) {
  CReceiveBuffer buffer;
  EXPECT_EQ(buffer.ReadRoom(), CTRL_MAX_LINE);
  std::memcpy(buffer.ReadArea(), "NOOP\r\nHE", 8);
  ASSERT_TRUE(buffer.Commit(8));
  EXPECT_EQ(buffer.ReadRoom(), CTRL_MAX_LINE - 8);
  std::string line;
  ASSERT_EQ(buffer.TakeLine(line), CReceiveBuffer::ETake::Line);
  EXPECT_EQ(buffer.ReadRoom(), CTRL_MAX_LINE - 2);
  EXPECT_EQ(buffer.TakeLine(line), CReceiveBuffer::ETake::Incomplete);
  EXPECT_EQ(line, "NOOP\r\n");
}

}  // namespace
