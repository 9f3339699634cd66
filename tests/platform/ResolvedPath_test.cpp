/*
 * Checks, on a temporary tree mapped as drive C:, how Windows-style paths are turned into host
 * paths and what the file functions built on them allow. Each component takes the disk's own
 * spelling, a missing folder fails with ERROR_PATH_NOT_FOUND, and every operation shown whose path
 * passes through a symbolic link is refused with ERROR_CANT_RESOLVE_FILENAME. Removing or renaming
 * a link acts on the link itself, and LookAtPath reports a link's target as a drive path without
 * following it. The fixture swaps the process-wide drive table in SetUp and puts it back in
 * TearDown, so each test sees only C:.
 */
#include "platform/ResolvedPath.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/File.h"
#include "platform/FileFind.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// C: is a fresh folder holding ftp/ with a real folder "in" and a link "out" to a folder outside
// ftp/ that holds a secret; the drive table comes back afterwards.
class ResolvedPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the trailing six X's in place, which is why the template is a writable
    // std::string handed over through data().
    std::string pattern = (fs::temp_directory_path() / "zarn-walk-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // canonical resolves any link or relative part in the temporary folder's own path, so m_Root
    // is the real absolute folder that drive C: maps to.
    m_Root = fs::canonical(pattern).string();
    // The drive table is process-wide and SetDrives replaces it for everything that runs later, so
    // the old table is kept for TearDown.
    m_SavedDrives = CDriveTable::Instance().Drives();
    // Only C: is mapped, onto m_Root; any other letter, such as Q:, is unknown to the resolver.
    CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
    Write("ftp/in/a.txt", "inside");
    Write("outside/secret.txt", "secret");
    // "out" is a folder link in the middle of paths and link.txt a file link as the last
    // component, both leading into outside/.
    fs::create_directory_symlink(m_Root + "/outside", m_Root + "/ftp/out");
    fs::create_symlink(m_Root + "/outside/secret.txt", m_Root + "/ftp/in/link.txt");
  }
  void TearDown() override {
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }
  void Write(const std::string& relPath, const std::string& content) {
    // ofstream does not create folders, so the parents are made first.
    fs::create_directories(fs::path(m_Root + "/" + relPath).parent_path());
    std::ofstream(m_Root + "/" + relPath, std::ios::binary) << content;
  }

  std::string m_Root;
  std::vector<SDrive> m_SavedDrives;
};

TEST_F(ResolvedPathTest, WalksFromTheDriveFolderWithTheDisksSpelling) {
  // Two folders whose names differ only in letter case, to see which one a case-insensitive lookup
  // picks.
  fs::create_directories(m_Root + "/ftp/Twin");
  fs::create_directories(m_Root + "/ftp/TWIN");
  struct {
    const char* m_WinPath;
    const char* m_WinResult;
    const char* m_Name;
    bool m_Exists;
  } const cases[] = {
      {"c:\\FTP\\IN\\A.TXT", "c:\\ftp\\in\\a.txt", "a.txt", true},
      {"C:\\ftp\\in\\new.txt", "C:\\ftp\\in\\new.txt", "new.txt", false},
      {"C:\\ftp\\Twin", "C:\\ftp\\Twin", "Twin", true},     // the exact name first
      {"C:\\ftp\\twin", "C:\\ftp\\TWIN", "TWIN", true},     // else the first in byte order
      {"C:\\ftp\\out", "C:\\ftp\\out", "out", true},        // the link itself, not followed
      {"C:\\", "C:\\", ".", true},
  };
  // A fresh CResolvedPath per case; the drive letter keeps its typed case (c: stays c:) while each
  // later component takes the disk's spelling, and Name is the last component, "." for the drive
  // root.
  for (const auto& c : cases) {
    CResolvedPath path;
    ASSERT_TRUE(path.Resolve(c.m_WinPath)) << c.m_WinPath;
    EXPECT_EQ(path.WinPath(), c.m_WinResult) << c.m_WinPath;
    EXPECT_EQ(path.Name(), c.m_Name) << c.m_WinPath;
    EXPECT_EQ(path.Exists(), c.m_Exists) << c.m_WinPath;
  }
  CResolvedPath path;
  // A missing folder in the middle fails, while a missing last component (new.txt above) still
  // resolves with Exists false.
  EXPECT_FALSE(path.Resolve("C:\\ftp\\none\\a.txt"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(path.Resolve("C:\\ftp\\in\\a.txt\\x"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(path.Resolve("Q:\\ftp"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
}

// Every operation on a path that passes through a link is refused before it touches anything, so
// a folder swapped for a link after a check can never lead outside.
TEST_F(ResolvedPathTest, NoOperationPassesThroughALink) {
  // Each entry pairs a label for the failure message with an operation that must fail; "OUT" shows
  // the link is found after case folding too.
  const std::vector<std::pair<const char*, std::function<bool()>>> operations = {
      {"open", [] { CFile f; return f.Open("C:\\ftp\\out\\secret.txt", CFile::modeRead); }},
      {"create", [] { CFile f; return f.Open("C:\\ftp\\OUT\\new.txt", CFile::modeWrite | CFile::modeCreate); }},
      {"status", [] { SFileStatus s; return platform::GetFileStatus("C:\\ftp\\out\\secret.txt", s); }},
      {"delete", [] { return platform::DeleteFile("C:\\ftp\\out\\secret.txt"); }},
      {"move out", [] { return platform::MoveFile("C:\\ftp\\out\\secret.txt", "C:\\ftp\\in\\got.txt"); }},
      {"move in", [] { return platform::MoveFile("C:\\ftp\\in\\a.txt", "C:\\ftp\\out\\a.txt"); }},
      {"copy", [] { return platform::CopyFile("C:\\ftp\\out\\secret.txt", "C:\\ftp\\in\\got.txt", true); }},
      {"mkdir", [] { return platform::CreateDirectory("C:\\ftp\\out\\dir"); }},
      {"read", [] { std::string s; return platform::ReadWholeFile("C:\\ftp\\out\\secret.txt", s); }},
      {"find", [] { CFileFind f; SFindData d; return f.FindFirst("C:\\ftp\\out\\*", d); }},
      {"find one", [] { CFileFind f; SFindData d; return f.FindFirst("C:\\ftp\\out\\secret.txt", d); }},
      // A link as the last component is never opened or written through either.
      {"open link", [] { CFile f; return f.Open("C:\\ftp\\in\\link.txt", CFile::modeRead); }},
      {"overwrite link", [] { CFile f; return f.Open("C:\\ftp\\in\\link.txt", CFile::modeWrite | CFile::modeCreate); }},
      {"read link", [] { std::string s; return platform::ReadWholeFile("C:\\ftp\\in\\link.txt", s); }},
  };
  for (const auto& [name, operation] : operations) {
    // Clearing the error first keeps a value left by the previous entry from passing the check.
    platform::SetLastFsError(0);
    EXPECT_FALSE(operation()) << name;
    EXPECT_EQ(platform::GetLastFsError(), ERROR_CANT_RESOLVE_FILENAME) << name;
  }
  // Afterwards outside/ still holds exactly its one file with its content and a.txt was not moved,
  // so every refusal came before any change.
  EXPECT_EQ(fs::directory_iterator(m_Root + "/outside")->path().filename(), "secret.txt");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_Root + "/outside"), fs::directory_iterator()), 1);
  std::ifstream secret(m_Root + "/outside/secret.txt");
  std::string content;
  secret >> content;
  EXPECT_EQ(content, "secret");
  EXPECT_TRUE(fs::exists(m_Root + "/ftp/in/a.txt"));
}

// Removing or renaming a link acts on the link; the place it names stays.
TEST_F(ResolvedPathTest, DeleteMoveAndRemoveActOnTheLinkItself) {
  // Deleting a file link removes the link; the final check shows its target survives.
  ASSERT_TRUE(platform::DeleteFile("C:\\ftp\\in\\link.txt"));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(m_Root + "/ftp/in/link.txt")));
  // Moving a folder link renames the link, not the folder it names.
  ASSERT_TRUE(platform::MoveFile("C:\\ftp\\out", "C:\\ftp\\moved"));
  EXPECT_TRUE(fs::is_symlink(m_Root + "/ftp/moved"));
  ASSERT_TRUE(platform::RemoveDirectory("C:\\ftp\\moved"));
  // symlink_status does not follow the link, so even a dangling link left behind would count as
  // existing here.
  EXPECT_FALSE(fs::exists(fs::symlink_status(m_Root + "/ftp/moved")));
  EXPECT_TRUE(fs::exists(m_Root + "/outside/secret.txt"));
}

TEST_F(ResolvedPathTest, LookAtPathReadsALinkWithoutFollowingIt) {
  // The relative target is read against the link's own folder: ftp/in plus ../in/a.txt gives
  // ftp/in/a.txt. The second link points outside every drive.
  fs::create_symlink("../in/a.txt", m_Root + "/ftp/in/rel.txt");
  fs::create_symlink("/proc/self/root/x", m_Root + "/ftp/in/magic");
  struct {
    const char* m_WinPath;
    bool m_IsSymlink;
    std::optional<std::string> m_Target;
  } const cases[] = {
      {"C:\\ftp\\in\\LINK.TXT", true, "C:\\outside\\secret.txt"},
      {"C:\\ftp\\in\\rel.txt", true, "C:\\ftp\\in\\a.txt"},
      {"C:\\ftp\\in\\a.txt", false, std::nullopt},
      {"C:\\ftp\\in\\missing", false, std::nullopt},
  };
  // Targets come back as drive paths, so m_Root/outside/secret.txt reads as C:\outside\secret.txt;
  // "LINK.TXT" shows the lookup folds case, and a missing path still succeeds as no link.
  for (const auto& c : cases) {
    SPathLook look;
    ASSERT_TRUE(platform::LookAtPath(c.m_WinPath, look)) << c.m_WinPath;
    EXPECT_EQ(look.m_IsSymlink, c.m_IsSymlink) << c.m_WinPath;
    EXPECT_EQ(look.m_LinkTarget, c.m_Target) << c.m_WinPath;
  }
  SPathLook look;
  // A target that no drive covers has no Windows name, yet m_WinPath still reports the link's own
  // path.
  ASSERT_TRUE(platform::LookAtPath("C:\\ftp\\in\\magic", look));
  EXPECT_TRUE(look.m_IsSymlink);
  EXPECT_EQ(look.m_LinkTarget, std::nullopt);  // outside every drive: no name
  EXPECT_EQ(look.m_WinPath, "C:\\ftp\\in\\magic");
  // Only a link as the last component is read; a link earlier in the path is refused like any
  // other operation.
  EXPECT_FALSE(platform::LookAtPath("C:\\ftp\\out\\secret.txt", look));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_CANT_RESOLVE_FILENAME);
}

}  // namespace
