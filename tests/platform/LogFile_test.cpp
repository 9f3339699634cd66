/*
 * Tests CLogFile, which opens a log file either to append to it or to start it anew, and writes
 * through at once without buffering. Opening sets the file's mode to 0640 at most: a new file gets
 * 0640, a wider existing one is narrowed, and a narrower one is left alone. The fixture saves the
 * umask in SetUp and restores it in TearDown before removing the temporary folder.
 */
#include "platform/LogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fresh folder and umask 0, so the modes seen are the ones the log file chose.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-logfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = pattern;
    // umask returns the previous mask, which is kept for TearDown; if SetUp fails before this
    // line, TearDown restores the default 022 instead.
    m_SavedUmask = umask(0);
  }
  void TearDown() override {
    umask(m_SavedUmask);
    fs::remove_all(m_Root);
  }
  std::string Host(const std::string& name) const { return m_Root + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  unsigned Mode(const std::string& name) const {
    struct stat st;
    // Only the permission and special bits (07777) are compared, and a failed stat gives 0, so a
    // missing file never matches an expected mode.
    return stat(Host(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  std::string m_Root;
  mode_t m_SavedUmask = 022;
};

TEST_F(LogFileTest, NewFilesAre0640AndWiderOnesAreNarrowed) {
  CLogFile file;
  ASSERT_TRUE(file.Open(Host("new.log"), CLogFile::Append));
  EXPECT_EQ(Mode("new.log"), 0640u);

  std::ofstream(Host("old.log")) << "line 1\n";
  // The file starts at 0777, so opening it must clear group write and all of the "other" bits to
  // reach 0640.
  fs::permissions(Host("old.log"), fs::perms::all);
  ASSERT_TRUE(file.Open(Host("old.log"), CLogFile::Append));
  EXPECT_EQ(Mode("old.log"), 0640u);
  std::ofstream(Host("tight.log")) << "";
  fs::permissions(Host("tight.log"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(file.Open(Host("tight.log"), CLogFile::Append));
  EXPECT_EQ(Mode("tight.log"), 0600u);  // never widened
}

TEST_F(LogFileTest, AppendKeepsAndCreateAnewEmpties) {
  std::ofstream(Host("a.log")) << "line 1\n";
  CLogFile file;
  ASSERT_TRUE(file.Open(Host("a.log"), CLogFile::Append));
  ASSERT_TRUE(file.Write("line 2\n"));
  EXPECT_EQ(Read("a.log"), "line 1\nline 2\n");  // unbuffered: there before the close
  // Reopening the same object with CreateAnew truncates the file, so both earlier lines are gone.
  ASSERT_TRUE(file.Open(Host("a.log"), CLogFile::CreateAnew));
  ASSERT_TRUE(file.Write("fresh", 5));
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Read("a.log"), "fresh");
  // Append does not create a missing parent folder, so Open fails.
  EXPECT_FALSE(file.Open(Host("missing/dir.log"), CLogFile::Append));
}

}  // namespace
