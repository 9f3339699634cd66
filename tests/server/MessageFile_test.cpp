// Message files in a real temporary folder: the per-address variant, its fallbacks, and the
// pieces a long line is read in.
#include "server/MessageFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test gets its own folder named from the random seed and the test name, so two tests never
// share files; TearDown removes it with all its contents.
class MessageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir = std::filesystem::temp_directory_path() /
            ("zarn-msg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_Dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_Dir); }

  void Write(const std::string& name, const std::string& content) {
    std::ofstream(m_Dir / name, std::ios::binary) << content;
  }
  // The Windows form of a file in the folder: C: is the host root.
  std::string WinPath(const std::string& name) const {
    // The host path is absolute, so "C:" plus the path with slashes turned round gives e.g.
    // /tmp/d/a.txt as C:\tmp\d\a.txt.
    std::string path = "C:" + (m_Dir / name).string();
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  std::vector<std::string> Pieces(const std::string& name, const std::string& address) {
    CMessageFile file;
    std::vector<std::string> pieces;
    // A failed Open shows up as the single piece "<unusable>", so it can be told apart from a file
    // that gives no pieces.
    if (!file.Open(WinPath(name), address)) return {"<unusable>"};
    std::string piece;
    while (file.ReadPiece(piece)) pieces.push_back(piece);
    return pieces;
  }

  std::filesystem::path m_Dir;
};

TEST_F(MessageFileTest, AddressVariantWinsOverPlainFile) {
  Write("sysmsg1.txt", "plain\n");
  Write("sysmsg1@127.0.0.1.txt", "local\n");
  // The variant puts "@" and the address before the extension; another address falls back to the
  // plain file.
  EXPECT_EQ(Pieces("sysmsg1.txt", "127.0.0.1"), std::vector<std::string>{"local\n"});
  EXPECT_EQ(Pieces("sysmsg1.txt", "10.1.2.3"), std::vector<std::string>{"plain\n"});
}

TEST_F(MessageFileTest, EmptyVariantFallsBackAndEmptyFileIsUnusable) {
  Write("sysmsg1.txt", "plain\n");
  // An empty variant is passed over as if absent, while an empty or missing plain file makes Open
  // fail.
  Write("sysmsg1@127.0.0.1.txt", "");
  EXPECT_EQ(Pieces("sysmsg1.txt", "127.0.0.1"), std::vector<std::string>{"plain\n"});
  Write("sysmsg2.txt", "");
  EXPECT_EQ(Pieces("sysmsg2.txt", "127.0.0.1"), std::vector<std::string>{"<unusable>"});
  EXPECT_EQ(Pieces("sysmsg3.txt", "127.0.0.1"), std::vector<std::string>{"<unusable>"});
}

TEST_F(MessageFileTest, LongLineComesInPiecesOf125AndCrLfReadsAsLf) {
  std::string longLine(300, 'x');
  Write("sysmsg7.txt", longLine + "\r\nshort\r\nlast without end");
  // 300 bytes split as 125 + 125 + 50; the line end goes only with the last piece, CR LF reads as
  // LF, and a last line without an end comes without LF.
  std::vector<std::string> expected = {std::string(125, 'x'), std::string(125, 'x'), std::string(50, 'x') + "\n",
                                       "short\n", "last without end"};
  EXPECT_EQ(Pieces("sysmsg7.txt", ""), expected);
}

TEST_F(MessageFileTest, CrLfAcrossReadBlocksStillReadsAsLf) {
  // 4095 bytes of text put the CR at the end of the first 4 KiB block and its LF into the next.
  std::string content;
  while (content.size() < 4095) content += std::string(99, 'a') + "\n";
  // resize cuts the last hundred-byte line short so the text is exactly 4095 bytes; the CR is then
  // byte 4096 and the LF byte 4097.
  content.resize(4095);
  content += "\r\nend\n";
  Write("sysmsg5.txt", content);
  std::string joined;
  for (const std::string& piece : Pieces("sysmsg5.txt", "")) joined += piece;
  // Only the joined text matters here: the CR LF pair split across blocks must still read as one
  // LF.
  EXPECT_EQ(joined, content.substr(0, 4095) + "\nend\n");
}

struct SNameCase {
  const char* m_Name;
  bool m_IsMessage;
};

// Clients can upload a directory message file: a huge one must not become a huge reply.
TEST_F(MessageFileTest, OnlyTheFirst64KibAreRead) {
  Write("big.txt", std::string(100000, 'x'));
  std::string text;
  for (const std::string& piece : Pieces("big.txt", "")) text += piece;
  // The 100000 bytes stop at exactly 65536, with no line end added.
  EXPECT_EQ(text, std::string(65536, 'x'));
  // Opening anew starts counting anew.
  Write("small.txt", "line\n");
  CMessageFile file;
  ASSERT_TRUE(file.Open(WinPath("big.txt"), ""));
  std::string piece;
  // Drains big.txt up to its limit; reopening the same object on small.txt then shows the count
  // starts anew.
  while (file.ReadPiece(piece)) {
  }
  ASSERT_TRUE(file.Open(WinPath("small.txt"), ""));
  ASSERT_TRUE(file.ReadPiece(piece));
  EXPECT_EQ(piece, "line\n");
}

TEST(IsMessageFileName, OnlyTheTenMessageFiles) {
  // Only sysmsg0.txt to sysmsg9.txt in any letter case match, with no folder part and no trailing
  // blank.
  const SNameCase cases[] = {{"sysmsg0.txt", true},     {"SYSMSG9.TXT", true},  {"sysmsg10.txt", false},
                             {"sysmsgA.txt", false},    {"VezOvazor.ini", false}, {"..\\sysmsg0.txt", false},
                             {"C:\\etc\\passwd", false}, {"sysmsg1.txt ", false}};
  for (const SNameCase& c : cases) EXPECT_EQ(IsMessageFileName(c.m_Name), c.m_IsMessage) << c.m_Name;
}

TEST(AddressVariantOf, CutsAtLastDot) {
  EXPECT_EQ(AddressVariantOf(".\\sysmsg0.txt", "10.0.0.1"), ".\\sysmsg0@10.0.0.1.txt");
  // The dot in the folder "a.b" and earlier dots in the name are ignored: the cut is at the last
  // dot of the whole path.
  EXPECT_EQ(AddressVariantOf("C:\\a.b\\.message.ftp.txt", "1.2.3.4"), "C:\\a.b\\.message.ftp@1.2.3.4.txt");
}

}  // namespace
