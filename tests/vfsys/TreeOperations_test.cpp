// The tree operations while no tree runs: what they do to the disk, and the seam through which the
// tree replaces them.
#include "accounts/TreeOperations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "VfsysTestSupport.h"
#include "accounts/DiskOperations.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder as drive D: and a CDiskOperations, the implementation the tree
// operations fall back on while no tree runs.
class DiskOperationsTest : public ::testing::Test {
 protected:
  CDriveFolder m_Drive;
  CDiskOperations m_Ops;
};

TEST_F(DiskOperationsTest, DeleteRemovesAFileOnlyWhenAskedToRemoveFromDisk) {
  m_Drive.MakeFile("a.txt");
  // With false the call still reports success but leaves the file on disk.
  EXPECT_TRUE(m_Ops.DeleteFile(nullptr, "D:\\a.txt", false));
  EXPECT_TRUE(fs::exists(m_Drive.Host("a.txt")));
  // "A.TXT" differs in case from the "a.txt" that was made, and it is still found and removed.
  EXPECT_TRUE(m_Ops.DeleteFile(nullptr, "D:\\A.TXT", true));
  EXPECT_FALSE(fs::exists(m_Drive.Host("a.txt")));
}

TEST_F(DiskOperationsTest, DeleteRemovesADirectoryTogetherWithItsIndexFile) {
  // The directory holds nothing but its index file, so deleting it removes both; "bare" shows that
  // an empty directory goes as well.
  m_Drive.MakeFile("empty/.index.TXT", 10);
  m_Drive.MakeDir("bare");
  EXPECT_TRUE(m_Ops.DeleteFile(nullptr, "D:\\empty", true));
  EXPECT_TRUE(m_Ops.DeleteFile(nullptr, "D:\\bare", true));
  EXPECT_FALSE(fs::exists(m_Drive.Host("empty")));
  EXPECT_FALSE(fs::exists(m_Drive.Host("bare")));
}

// Removing the index of a directory that then stays would lose its owners, modes and comments.
TEST_F(DiskOperationsTest, DeleteRefusesAFullDirectoryAndKeepsItsIndex) {
  // Each pass rebuilds "full" with its index plus one other entry (a file, a subdirectory or a
  // hidden file), and remove_all at the end of the pass clears it for the next.
  for (const char* other : {"full/file.bin", "full/sub/", "full/.hidden"}) {
    SCOPED_TRACE(other);
    m_Drive.MakeFile("full/.Index.txt", 10);
    // A trailing slash marks an entry to be made as a directory.
    if (std::string(other).back() == '/')
      m_Drive.MakeDir(other);
    else
      m_Drive.MakeFile(other);
    EXPECT_FALSE(m_Ops.DeleteFile(nullptr, "D:\\full", true));
    EXPECT_EQ(platform::GetLastFsError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(fs::exists(m_Drive.Host("full/.Index.txt")));
    EXPECT_TRUE(fs::exists(m_Drive.Host(other)));
    fs::remove_all(m_Drive.Host("full"));
  }
}

TEST_F(DiskOperationsTest, DeleteOfAVanishedEntryFailsWithTheSystemsError) {
  EXPECT_FALSE(m_Ops.DeleteFile(nullptr, "D:\\gone", true));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_FILE_NOT_FOUND);
  // Only a nonzero error is checked here, because the parent "gone" is itself missing.
  EXPECT_FALSE(m_Ops.DeleteFile(nullptr, "D:\\gone\\deeper", true));
  EXPECT_NE(platform::GetLastFsError(), 0);
}

TEST_F(DiskOperationsTest, RenameKeepsTheEntryInItsOwnDirectory) {
  m_Drive.MakeFile("dir/old.txt", 0, 0, "old");
  m_Drive.MakeDir("dir/folder");
  EXPECT_TRUE(m_Ops.RenameFile(nullptr, "D:\\dir\\old.txt", "new.txt"));
  EXPECT_TRUE(m_Ops.RenameFile(nullptr, "D:\\dir\\folder", "renamed"));
  EXPECT_TRUE(fs::exists(m_Drive.Host("dir/new.txt")));
  EXPECT_TRUE(fs::is_directory(m_Drive.Host("dir/renamed")));
  EXPECT_FALSE(fs::exists(m_Drive.Host("dir/old.txt")));
}

TEST_F(DiskOperationsTest, RenameNeverReplacesAnExistingEntry) {
  m_Drive.MakeFile("a.txt", 0, 0, "aaa");
  m_Drive.MakeFile("b.txt", 0, 0, "bb");
  EXPECT_FALSE(m_Ops.RenameFile(nullptr, "D:\\a.txt", "b.txt"));
  // The sizes 3 and 2 show that neither file's content moved.
  EXPECT_EQ(fs::file_size(m_Drive.Host("a.txt")), 3u);
  EXPECT_EQ(fs::file_size(m_Drive.Host("b.txt")), 2u);
}

TEST_F(DiskOperationsTest, RenameRefusesAnythingButOneName) {
  m_Drive.MakeFile("dir/a.txt");
  m_Drive.MakeDir("other");
  // The new name must be exactly one component: an empty name, the dot entries, paths with either
  // separator and a drive-qualified name all fail with ERROR_INVALID_NAME.
  for (const char* name : {"", ".", "..", "..\\other\\a.txt", "../other/a.txt", "C:x", "sub\\x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(m_Ops.RenameFile(nullptr, "D:\\dir\\a.txt", name));
    EXPECT_EQ(platform::GetLastFsError(), ERROR_INVALID_NAME);
  }
  EXPECT_TRUE(fs::exists(m_Drive.Host("dir/a.txt")));
  // "other" stays empty, so no rename reached outside "dir".
  EXPECT_TRUE(fs::is_empty(m_Drive.Host("other")));
}

TEST_F(DiskOperationsTest, RenameOfAVanishedSourceFails) {
  EXPECT_FALSE(m_Ops.RenameFile(nullptr, "D:\\gone.txt", "new.txt"));
  EXPECT_FALSE(fs::exists(m_Drive.Host("new.txt")));
}

TEST_F(DiskOperationsTest, QuestionsOnlyATreeCouldAnswerAreAnsweredOnTheDisk) {
  // 5 GiB plus 7 bytes: a size cut to 32 bits would read as 1073741831 and fail the check below.
  constexpr uint64_t kBeyond32Bits = (uint64_t{5} << 30) + 7;
  m_Drive.MakeFile("big.iso", kBeyond32Bits, 1000000000);
  EXPECT_FALSE(m_Ops.IsTreeRunning());
  // Without a tree, every path maps to itself, whether it exists or not.
  EXPECT_EQ(m_Ops.MapToDiskPath(nullptr, "D:\\big.iso"), "D:\\big.iso");
  EXPECT_EQ(m_Ops.MapToDiskPath(nullptr, "D:\\not\\yet"), "D:\\not\\yet");
  SFileStatus status;
  ASSERT_TRUE(m_Ops.Stat("D:\\big.iso", status));
  EXPECT_EQ(status.m_Size, kBeyond32Bits);
  EXPECT_EQ(status.m_ModifyTime, 1000000000);
  EXPECT_FALSE(m_Ops.Stat("D:\\missing", status));
  // AddFile reports success, yet the file on disk keeps its size.
  EXPECT_TRUE(m_Ops.AddFile(nullptr, "D:\\big.iso", 5));
  EXPECT_EQ(fs::file_size(m_Drive.Host("big.iso")), kBeyond32Bits);
  EXPECT_FALSE(m_Ops.IsFreeDownload("D:\\big.iso"));
  EXPECT_FALSE(m_Ops.IsDuplicate("D:\\big.iso"));
}

// Stands in for a running tree: it says the tree is running and records each counted path instead
// of touching the disk.
class CCountingOperations : public CDiskOperations {
 public:
  bool IsTreeRunning() const override { return true; }
  void CountDownload(const std::string& diskPath) override { m_Counted += diskPath; }
  std::string m_Counted;
};

// The string m_Counted holds at the end proves that the CountDownload call went to the installed
// object, and clearing the seam with null brings the disk answer back.
TEST(TreeOperations, AnInstalledTreeReplacesTheDiskUntilItIsRemoved) {
  EXPECT_FALSE(TreeOperations().IsTreeRunning());
  CCountingOperations tree;
  SetTreeOperations(&tree);
  EXPECT_TRUE(TreeOperations().IsTreeRunning());
  TreeOperations().CountDownload("D:\\x");
  SetTreeOperations(nullptr);
  EXPECT_FALSE(TreeOperations().IsTreeRunning());
  EXPECT_EQ(tree.m_Counted, "D:\\x");
}

}  // namespace
