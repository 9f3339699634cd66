/*
 * Tests the platform file functions that take Windows paths: attributes and status, delete,
 * directory create and remove, move, replace, copy, atomic write, working directory and drive
 * facts. Each maps its path through the drive table, with names matched regardless of letter case,
 * and reports a Windows error number through GetLastFsError when it fails. The fixture maps C: and
 * N: to the same temporary folder and restores the table and working directory afterwards. Several
 * tests hold a file open through CFile to show that open files block some operations.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/File.h"

namespace fs = std::filesystem;

namespace {

// C: is a fresh temporary folder; the drive table and working directory come back afterwards.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-fs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = fs::canonical(pattern).string();
    m_SavedDrives = CDriveTable::Instance().Drives();
    m_SavedCwd = fs::current_path();
    // C and N share one folder. N differs only in type (remote) and label, which the drive-facts
    // test reads.
    CDriveTable::Instance().SetDrives(
        {SDrive{'C', m_Root, DRIVE_FIXED, ""}, SDrive{'N', m_Root, DRIVE_REMOTE, "Share"}});
  }
  void TearDown() override {
    fs::current_path(m_SavedCwd);
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }

  std::string Host(const std::string& relPath) const { return m_Root + "/" + relPath; }
  void Write(const std::string& relPath, const std::string& content) {
    fs::create_directories(fs::path(Host(relPath)).parent_path());
    std::ofstream(Host(relPath), std::ios::binary) << content;
  }
  std::string Read(const std::string& relPath) const {
    std::ifstream in(Host(relPath), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::string m_Root;
  std::vector<SDrive> m_SavedDrives;
  fs::path m_SavedCwd;
};

// A leading dot gives HIDDEN. A folder adds DIRECTORY, and both can combine. A fifo, or a link
// with no target, gives SYSTEM. A link to a folder takes its target's type and sets m_IsSymlink.
// ".PROFILE" finds .profile regardless of case.
TEST_F(FileSystemTest, AttributesFollowTheHostObject) {
  Write("plain.txt", "12345");
  Write(".profile", "x");
  fs::create_directory(Host("dir"));
  fs::create_directory(Host(".cache"));
  ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0644), 0);
  fs::create_directory_symlink(Host("dir"), Host("linkdir"));
  fs::create_symlink(Host("nowhere"), Host("dangling"));
  struct SCase {
    const char* m_WinPath;
    uint32_t m_Attributes;
    bool m_IsSymlink;
  } cases[] = {
      {"C:\\plain.txt", FILE_ATTRIBUTE_NORMAL, false},
      {"C:\\.PROFILE", FILE_ATTRIBUTE_HIDDEN, false},
      {"C:\\dir", FILE_ATTRIBUTE_DIRECTORY, false},
      {"C:\\.cache", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, false},
      {"C:\\pipe", FILE_ATTRIBUTE_SYSTEM, false},
      {"C:\\LinkDir", FILE_ATTRIBUTE_DIRECTORY, true},
      {"C:\\dangling", FILE_ATTRIBUTE_SYSTEM, true},
      {"C:\\", FILE_ATTRIBUTE_DIRECTORY, false},
  };
  for (const SCase& c : cases) {
    SFileStatus status;
    ASSERT_TRUE(platform::GetFileStatus(c.m_WinPath, status)) << c.m_WinPath;
    EXPECT_EQ(status.m_Attributes, c.m_Attributes) << c.m_WinPath;
    EXPECT_EQ(status.m_IsSymlink, c.m_IsSymlink) << c.m_WinPath;
  }
  SFileStatus plain;
  ASSERT_TRUE(platform::GetFileStatus("C:\\plain.txt", plain));
  EXPECT_EQ(plain.m_Size, 5u);
  struct stat st;
  ASSERT_EQ(stat(Host("plain.txt").c_str(), &st), 0);
  // The modify time must equal the host's st_mtime in seconds.
  EXPECT_EQ(plain.m_ModifyTime, st.st_mtime);

  // A drive's root is never hidden, whatever its host folder is called.
  CDriveTable::Instance().SetDrives({SDrive{'E', Host(".cache"), DRIVE_FIXED, ""}});
  EXPECT_EQ(platform::GetFileAttributes("E:\\"), FILE_ATTRIBUTE_DIRECTORY);
}

// Permission bits do not stop root, so the read-only case uses kernel objects that refuse writes
// to everyone: a sysctl file and folder that are read-only even for root.
TEST_F(FileSystemTest, ReadOnlyWhenTheServerMayNotWrite) {
  // C is mapped to the host root so the sysctl paths under /proc are reachable.
  CDriveTable::Instance().SetDrives({SDrive{'C', "/", DRIVE_FIXED, ""}});
  EXPECT_EQ(platform::GetFileAttributes("C:\\proc\\sys\\kernel\\osrelease"),
            FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(platform::GetFileAttributes("C:\\proc\\sys\\kernel"),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  // The permission-bit case runs only for a non-root user.
  if (geteuid() != 0) {
    CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
    Write("locked.txt", "x");
    fs::permissions(Host("locked.txt"), fs::perms::owner_read);
    EXPECT_EQ(platform::GetFileAttributes("C:\\locked.txt"), FILE_ATTRIBUTE_READONLY);
  }
}

// A missing file in an existing folder gives FILE_NOT_FOUND. A missing folder or an unmapped drive
// gives PATH_NOT_FOUND.
TEST_F(FileSystemTest, MissingFileAndMissingFolderGiveDifferentErrors) {
  EXPECT_EQ(platform::GetFileAttributes("C:\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(platform::GetLastFsError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(platform::DeleteFile("C:\\nodir\\none.txt"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(platform::DeleteFile("Q:\\x"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
}

// "C:\new" finds the existing New, so creating it reports ALREADY_EXISTS. Removing a non-empty
// folder gives DIR_NOT_EMPTY. Removing a file as a folder gives ERROR_DIRECTORY. Deleting a folder
// as a file gives ACCESS_DENIED.
TEST_F(FileSystemTest, DirectoriesCreateAndRemoveWithWindowsErrorNumbers) {
  EXPECT_TRUE(platform::CreateDirectory("C:\\New"));
  EXPECT_FALSE(platform::CreateDirectory("C:\\new"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_ALREADY_EXISTS);
  Write("New/inside.txt", "x");
  EXPECT_FALSE(platform::RemoveDirectory("C:\\NEW"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(platform::RemoveDirectory("C:\\new\\inside.txt"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_DIRECTORY);
  EXPECT_FALSE(platform::DeleteFile("C:\\new"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(platform::DeleteFile("C:\\new\\INSIDE.txt"));
  EXPECT_TRUE(platform::RemoveDirectory("C:\\new"));
  EXPECT_FALSE(fs::exists(Host("New")));
}

TEST_F(FileSystemTest, MoveNeverReplacesButMayChangeLetterCase) {
  Write("a.txt", "A");
  Write("b.txt", "B");
  EXPECT_FALSE(platform::MoveFile("C:\\a.txt", "C:\\B.TXT"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read("b.txt"), "B");

  EXPECT_TRUE(platform::MoveFile("C:\\a.txt", "C:\\A.Txt"));
  EXPECT_TRUE(fs::exists(Host("A.Txt")));
  EXPECT_FALSE(fs::exists(Host("a.txt")));

  fs::create_directory(Host("sub"));
  EXPECT_TRUE(platform::MoveFile("C:\\a.txt", "C:\\SUB\\moved.txt"));
  EXPECT_EQ(Read("sub/moved.txt"), "A");
  EXPECT_FALSE(platform::MoveFile("C:\\gone.txt", "C:\\x.txt"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_FILE_NOT_FOUND);
}

// KEEP.TXT resolves to Keep.txt. After the replace, the folder holds only Keep.txt, in its old
// spelling and its old owner-only mode, with the new content. A missing target simply takes the
// source under the caller's spelling.
TEST_F(FileSystemTest, ReplaceTakesThePlaceKeepingNameCaseAndMode) {
  Write("Keep.txt", "old");
  fs::permissions(Host("Keep.txt"), fs::perms::owner_read | fs::perms::owner_write);
  Write(".new", "new");
  ASSERT_TRUE(platform::ReplaceFile("C:\\.new", "C:\\KEEP.TXT"));
  EXPECT_EQ(Read("Keep.txt"), "new");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_Root)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Keep.txt"});
  EXPECT_EQ(fs::status(Host("Keep.txt")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  Write(".other", "o");
  ASSERT_TRUE(platform::ReplaceFile("C:\\.other", "C:\\absent.txt"));
  EXPECT_EQ(Read("absent.txt"), "o");
}

// A reader opened with shareDenyNone still blocks a replace (SHARING_VIOLATION). A folder target
// is refused with ACCESS_DENIED, and a folder source is refused too. Neither file changes in any
// case.
TEST_F(FileSystemTest, ReplaceRefusesHeldFilesAndFolders) {
  Write("held.txt", "held");
  Write(".new", "new");
  fs::create_directory(Host("dir"));
  CFile reader;
  ASSERT_TRUE(reader.Open("C:\\held.txt", CFile::modeRead | CFile::shareDenyNone));
  EXPECT_FALSE(platform::ReplaceFile("C:\\.new", "C:\\held.txt"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_SHARING_VIOLATION);
  reader.Close();
  EXPECT_FALSE(platform::ReplaceFile("C:\\.new", "C:\\dir"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(Host("dir")));
  EXPECT_FALSE(platform::ReplaceFile("C:\\dir", "C:\\held.txt"));
  EXPECT_EQ(Read("held.txt"), "held");
  EXPECT_EQ(Read(".new"), "new");
}

// While the file is open, delete and move both report SHARING_VIOLATION; once it is closed, delete
// succeeds.
TEST_F(FileSystemTest, AnOpenFileCannotBeDeletedOrMoved) {
  Write("busy.txt", "x");
  CFile file;
  ASSERT_TRUE(file.Open("C:\\busy.txt", CFile::modeRead | CFile::shareDenyNone));
  EXPECT_FALSE(platform::DeleteFile("C:\\busy.txt"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(platform::MoveFile("C:\\busy.txt", "C:\\other.txt"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_SHARING_VIOLATION);
  file.Close();
  EXPECT_TRUE(platform::DeleteFile("C:\\busy.txt"));
}

// SetFileTime stamps the source, and the copy must carry the same modify time. With failIfExists
// true, an existing target gives FILE_EXISTS, a different number from the ALREADY_EXISTS that move
// reports. Copying a file onto itself must fail with the content intact.
TEST_F(FileSystemTest, CopyKeepsContentAndTimeAndHonoursFailIfExists) {
  Write("src.bin", std::string(300000, 'z') + "end");
  platform::SetFileTime("C:\\src.bin", 1000000000);
  ASSERT_TRUE(platform::CopyFile("C:\\SRC.bin", "C:\\dst.bin", true));
  EXPECT_EQ(Read("dst.bin"), Read("src.bin"));
  SFileStatus status;
  ASSERT_TRUE(platform::GetFileStatus("C:\\dst.bin", status));
  EXPECT_EQ(status.m_ModifyTime, 1000000000);

  Write("other.bin", "other");
  EXPECT_FALSE(platform::CopyFile("C:\\other.bin", "C:\\dst.bin", true));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Read("dst.bin"), Read("src.bin"));
  EXPECT_TRUE(platform::CopyFile("C:\\other.bin", "C:\\dst.bin", false));
  EXPECT_EQ(Read("dst.bin"), "other");
  EXPECT_FALSE(platform::CopyFile("C:\\dst.bin", "C:\\dst.bin", false));
  EXPECT_EQ(Read("dst.bin"), "other");  // copying onto itself must not empty it
}

// Writing through link.ini replaces the target's content. The link stays a link, the target keeps
// its 0600 mode, and exactly two entries remain, so no temporary file is left. A missing folder
// gives PATH_NOT_FOUND.
TEST_F(FileSystemTest, WriteFileAtomicallyReplacesWholeFileKeepsModeAndLink) {
  Write("conf/app.ini", "old content that is longer");
  fs::permissions(Host("conf/app.ini"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(Host("conf/app.ini"), Host("conf/link.ini"));
  ASSERT_TRUE(platform::WriteFileAtomically("C:\\conf\\LINK.ini", "new"));
  EXPECT_EQ(Read("conf/app.ini"), "new");
  EXPECT_TRUE(fs::is_symlink(Host("conf/link.ini")));
  EXPECT_EQ(fs::status(Host("conf/app.ini")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Host("conf"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names.size(), 2u) << "a temporary file was left behind";

  std::string content;
  ASSERT_TRUE(platform::ReadWholeFile("C:\\conf\\app.ini", content));
  EXPECT_EQ(content, "new");
  EXPECT_FALSE(platform::WriteFileAtomically("C:\\nodir\\x.ini", "x"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
}

// SetCurrentDirectory accepts a Windows path, matched regardless of case, or a host path.
// GetCurrentDirectory answers in Windows form with the host's spelling, e.g. "C:\inst".
TEST_F(FileSystemTest, WorkingDirectoryInBothForms) {
  fs::create_directories(Host("inst/Logs"));
  ASSERT_TRUE(platform::SetCurrentDirectory("C:\\INST"));
  EXPECT_EQ(fs::current_path(), Host("inst"));
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\inst");
  ASSERT_TRUE(platform::SetCurrentDirectory(Host("inst/Logs")));
  EXPECT_EQ(platform::GetCurrentDirectory(), "C:\\inst\\Logs");
  EXPECT_FALSE(platform::SetCurrentDirectory("C:\\missing"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
}

// Type and label come from the table, matched regardless of drive-letter case. An unmapped letter
// gives DRIVE_NO_ROOT_DIR and no label. Space comes from the disk, so only its bounds are checked.
TEST_F(FileSystemTest, DriveFactsComeFromTheTableAndTheDisk) {
  EXPECT_EQ(platform::GetDriveType("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(platform::GetDriveType("n:\\"), DRIVE_REMOTE);
  EXPECT_EQ(platform::GetDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
  std::string label;
  EXPECT_TRUE(platform::GetVolumeLabel("N:\\", label));
  EXPECT_EQ(label, "Share");
  EXPECT_FALSE(platform::GetVolumeLabel("Q:\\", label));
  uint64_t freeBytes = 0, totalBytes = 0;
  ASSERT_TRUE(platform::GetDiskFreeSpace("C:\\", freeBytes, totalBytes));
  EXPECT_GT(totalBytes, 0u);
  EXPECT_LE(freeBytes, totalBytes);
}

}  // namespace
