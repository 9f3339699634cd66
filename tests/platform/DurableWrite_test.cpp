/*
 * Tests the durable-write helpers. ReplaceFileKeepingBackup writes through a temporary name and
 * keeps the previous file as a backup. RestoreFile puts a saved copy back. WriteFileAtomically
 * replaces a file whole. All three run on a temporary folder mapped as C:. The checks cover
 * content, which names remain in the folder, exact permission bits, refusal to write through a
 * link at the temporary name, and which step a failure reports, with the Windows error read back
 * from GetLastFsError. The drive table and umask are process-wide, so the fixture restores both.
 */
#include "platform/DurableWrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// C: is a fresh temporary folder; the umask is 0, so every mode seen is the one the code chose.
class DurableWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-durable-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = fs::canonical(pattern).string();
    m_SavedDrives = CDriveTable::Instance().Drives();
    CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
    // umask returns the previous mask, which TearDown puts back.
    m_SavedUmask = umask(0);
  }
  void TearDown() override {
    umask(m_SavedUmask);
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }

  std::string Host(const std::string& name) const { return m_Root + "/" + name; }
  // fs::permissions replaces the bits after the write, so the file ends up with exactly the given
  // mode.
  void Write(const std::string& name, const std::string& content, unsigned mode = 0644) {
    std::ofstream(Host(name), std::ios::binary) << content;
    fs::permissions(Host(name), static_cast<fs::perms>(mode));
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  unsigned Mode(const std::string& name) const {
    struct stat st;
    // lstat reports a link's own mode rather than its target's. Masking with 07777 drops the
    // file-type bits. A missing name gives 0.
    return lstat(Host(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Root)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Fixed names for every replace in this file: target db, temporary db.tmp, backup db.bak, and
  // mode 0600.
  platform::EReplaceResult Replace(const std::string& content) {
    return platform::ReplaceFileKeepingBackup("C:\\db", content, "C:\\db.tmp", "C:\\db.bak", 0600);
  }

  std::string m_Root;
  std::vector<SDrive> m_SavedDrives;
  mode_t m_SavedUmask = 022;
};

// The first replace has nothing to keep. Later, an old 0644 file is kept as db.bak, and both files
// end up 0600. The third replace moves "new" into the backup, and no temporary name is left
// behind.
TEST_F(DurableWriteTest, ReplaceKeepsThePreviousFileAsBackupAllPrivate) {
  ASSERT_EQ(Replace("first"), platform::EReplaceResult::Done);
  EXPECT_EQ(Read("db"), "first");
  EXPECT_EQ(Names(), (std::vector<std::string>{"db"}));  // nothing to keep yet

  Write("db", "old", 0644);  // as written before the files were private
  ASSERT_EQ(Replace("new"), platform::EReplaceResult::Done);
  EXPECT_EQ(Read("db"), "new");
  EXPECT_EQ(Read("db.bak"), "old");
  EXPECT_EQ(Mode("db"), 0600u);
  EXPECT_EQ(Mode("db.bak"), 0600u);
  ASSERT_EQ(Replace("newer"), platform::EReplaceResult::Done);
  EXPECT_EQ(Read("db.bak"), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"db", "db.bak"}));
}

// Someone who can write the folder puts a link where the temporary file goes: the save must not
// write through it into the file it points at.
TEST_F(DurableWriteTest, LinkAtTheTemporaryNameIsNeverFollowed) {
  Write("victim", "keep me");
  // db.tmp becomes a link to victim before the replace runs.
  fs::create_symlink(Host("victim"), Host("db.tmp"));
  ASSERT_EQ(Replace("new"), platform::EReplaceResult::Done);
  EXPECT_EQ(Read("victim"), "keep me");
  EXPECT_EQ(Read("db"), "new");
  // db is a plain file, so the link was replaced and not written through.
  EXPECT_FALSE(fs::is_symlink(Host("db")));
}

TEST_F(DurableWriteTest, FailedStepLeavesTheFileAsItWas) {
  struct {
    const char* m_What;
    const char* m_Blocker;  // a non-empty folder under this name makes its step fail
    platform::EReplaceResult m_Result;
  } const cases[] = {
      {"temporary name taken", "db.tmp", platform::EReplaceResult::CannotCreateTemporary},
      {"backup name taken", "db.bak", platform::EReplaceResult::CannotKeepBackup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_What);
    // remove_all deletes m_Root itself; create_directories on the next line recreates it along
    // with the blocker, giving each case a clean folder.
    fs::remove_all(m_Root);
    fs::create_directories(Host(c.m_Blocker) + "/inside");
    Write("db", "old", 0600);
    EXPECT_EQ(Replace("new"), c.m_Result);
    EXPECT_EQ(Read("db"), "old");
    EXPECT_TRUE(fs::is_directory(Host(c.m_Blocker)));
    // When the backup step fails, the temporary file already written must have been removed.
    if (std::string(c.m_Blocker) != "db.tmp") {
      EXPECT_FALSE(fs::exists(Host("db.tmp")));
    }
  }
  // A missing folder fails at the very first step, and the error names the path.
  EXPECT_EQ(platform::ReplaceFileKeepingBackup("C:\\none\\db", "x", "C:\\none\\db.tmp", "C:\\none\\db.bak", 0600),
            platform::EReplaceResult::CannotCreateTemporary);
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
}

// With the third argument true, the source stays as the backup. With false, the source is moved
// away, and the restore is refused while the target exists.
TEST_F(DurableWriteTest, RestorePutsAMissingFileBackInOneStep) {
  Write("db.bak", "backup", 0600);
  ASSERT_TRUE(platform::RestoreFile("C:\\db.bak", "C:\\db", true));
  EXPECT_EQ(Read("db"), "backup");
  EXPECT_EQ(Read("db.bak"), "backup");  // kept as the backup

  Write("db.tmp", "newest");
  EXPECT_FALSE(platform::RestoreFile("C:\\db.tmp", "C:\\db", false));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read("db"), "backup");
  fs::remove(Host("db"));
  ASSERT_TRUE(platform::RestoreFile("C:\\db.tmp", "C:\\db", false));
  EXPECT_EQ(Read("db"), "newest");
  EXPECT_FALSE(fs::exists(Host("db.tmp")));
}

// A new file gets the given mode exactly, and an existing 0666 file is tightened to 0600. With no
// mode argument, the current 0600 is kept.
TEST_F(DurableWriteTest, AtomicWriteWithAModeSetsItExactly) {
  ASSERT_TRUE(platform::WriteFileAtomically("C:\\new.ini", "a", 0600));
  EXPECT_EQ(Mode("new.ini"), 0600u);
  Write("old.ini", "a", 0666);
  ASSERT_TRUE(platform::WriteFileAtomically("C:\\old.ini", "b", 0600));
  EXPECT_EQ(Mode("old.ini"), 0600u);
  EXPECT_EQ(Read("old.ini"), "b");
  ASSERT_TRUE(platform::WriteFileAtomically("C:\\old.ini", "c"));  // KEEP_FILE_MODE
  EXPECT_EQ(Mode("old.ini"), 0600u);
}

}  // namespace
