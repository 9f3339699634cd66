// The file of an upload on a real temporary folder: what stays of the old file and of the upload
// when an upload ends, breaks, or cannot take its place.
#include "server/UploadFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// C: is a fresh temporary folder holding "old.txt"; the drive table comes back afterwards.
class UploadFileTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, and canonical resolves any link in the temporary path so
  // m_Root names the real folder. The drive table is saved before C is mapped to it, so TearDown
  // can put the table back.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-upload-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = fs::canonical(pattern).string();
    m_SavedDrives = CDriveTable::Instance().Drives();
    CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
    ASSERT_TRUE(platform::WriteFileAtomically("C:\\old.txt", "0123456789"));
  }
  void TearDown() override {
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }

  static std::string Read(const std::string& path) {
    std::string content;
    return platform::ReadWholeFile(path, content) ? content : "<none>";
  }
  // Sorted so comparisons do not depend on directory order. A listing of only "old.txt" shows that
  // an upload left no side file behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Root)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_Root;
  std::vector<SDrive> m_SavedDrives;
};

// A replacement takes effect once it ends or has written a byte. A resume cuts the old file at the
// offset ("0123" plus "ab" drops "456789") unless a break came before any byte was written. An
// append keeps everything.
TEST_F(UploadFileTest, WhatStaysOfTheOldFileAndOfTheUpload) {
  const struct {
    const char* m_What;
    EUploadMode m_Mode;
    int64_t m_Offset;
    const char* m_Sent;
    bool m_Complete;
    const char* m_After;
  } cases[] = {
      {"replacement ended", EUploadMode::Replace, 0, "new", true, "new"},
      {"empty replacement ended", EUploadMode::Replace, 0, "", true, ""},
      {"replacement broken after a byte", EUploadMode::Replace, 0, "ne", false, "ne"},
      {"replacement broken before a byte", EUploadMode::Replace, 0, "", false, "0123456789"},
      {"resume ended before the old end", EUploadMode::Resume, 4, "ab", true, "0123ab"},
      {"resume ended without a byte", EUploadMode::Resume, 4, "", true, "0123"},
      {"resume broken after a byte", EUploadMode::Resume, 4, "a", false, "0123a"},
      {"resume broken before a byte", EUploadMode::Resume, 4, "", false, "0123456789"},
      {"append", EUploadMode::Append, 0, "ab", false, "0123456789ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_What);
    ASSERT_TRUE(platform::WriteFileAtomically("C:\\old.txt", "0123456789"));
    CUploadFile upload;
    // The upper-case name still reaches "old.txt", and no second file appears after the case ends.
    ASSERT_EQ(upload.Open("C:\\OLD.TXT", c.m_Mode, c.m_Offset), ETransferOpen::Opened);
    std::string sent = c.m_Sent;
    EXPECT_EQ(upload.File().Write(sent.data(), static_cast<int64_t>(sent.size())), static_cast<int64_t>(sent.size()));
    // A replacement leaves the old file alone until it ends.
    if (c.m_Mode == EUploadMode::Replace) {
      EXPECT_EQ(Read("C:\\old.txt"), "0123456789");
    }
    // Only failure is ruled out here; which success Finish reports is not checked.
    EXPECT_NE(upload.Finish(c.m_Complete), CUploadFile::EFinish::Failed);
    EXPECT_EQ(Read("C:\\old.txt"), c.m_After);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.txt"});
  }
}

// An offset of 11 lies past the 10 bytes of "old.txt", and a missing file has no bytes for offset
// 1 to resume from.
TEST_F(UploadFileTest, ResumePastTheEndOrIntoNoFileIsRefusedUntouched) {
  CUploadFile upload;
  EXPECT_EQ(upload.Open("C:\\old.txt", EUploadMode::Resume, 11), ETransferOpen::ResumePastEnd);
  EXPECT_EQ(upload.Open("C:\\absent.txt", EUploadMode::Resume, 1), ETransferOpen::ResumePastEnd);
  EXPECT_EQ(Read("C:\\old.txt"), "0123456789");
  EXPECT_EQ(Names(), std::vector<std::string>{"old.txt"});
}

TEST_F(UploadFileTest, ReplacementThatCannotTakeItsPlaceLeavesNothingBehind) {
  CUploadFile upload;
  ASSERT_EQ(upload.Open("C:\\new.txt", EUploadMode::Replace, 0), ETransferOpen::Opened);
  EXPECT_EQ(upload.File().Write("x", 1), 1);
  fs::create_directory(m_Root + "/new.txt");  // the name was taken by a folder meanwhile
  // Finishing fails with access denied, the uploaded byte leaves nothing behind, and the folder
  // keeps the name.
  EXPECT_EQ(upload.Finish(true), CUploadFile::EFinish::Failed);
  EXPECT_EQ(platform::GetLastFsError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Names(), (std::vector<std::string>{"new.txt", "old.txt"}));
  EXPECT_TRUE(fs::is_directory(m_Root + "/new.txt"));
}

// Replacing a folder is refused at Open. So is replacing a file that another CFile holds open,
// even one opened to share with everyone.
TEST_F(UploadFileTest, AFolderOrAHeldFileIsNeverReplaced) {
  fs::create_directory(m_Root + "/dir");
  CUploadFile upload;
  EXPECT_EQ(upload.Open("C:\\dir", EUploadMode::Replace, 0), ETransferOpen::OpenFailed);
  CFile reader;
  ASSERT_TRUE(reader.Open("C:\\old.txt", CFile::modeRead | CFile::shareDenyNone));
  EXPECT_EQ(upload.Open("C:\\old.txt", EUploadMode::Replace, 0), ETransferOpen::OpenFailed);
  EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "old.txt"}));
}

}  // namespace
