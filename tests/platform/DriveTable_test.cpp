/*
 * Tests the mapping between Windows-style paths and host paths kept in the process-wide
 * CDriveTable. It covers loading drives from an INI file, resolving each path component without
 * regard to letter case, applying dot segments to the text and clamping them at a drive root,
 * refusing malformed input, resolving relative paths against the working directory, and mapping
 * host paths back through the longest covering drive. Every test edits the same singleton table,
 * and two tests change the working directory. The fixture therefore saves both in SetUp and
 * restores them in TearDown.
 */
#include "platform/DriveTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveConfig.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the temp directory, with the process's drive table and working directory
// put back afterwards.
class DriveTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is
    // passed; the ASSERT stops the test when no folder could be made.
    std::string pattern = (fs::temp_directory_path() / "zarn-drives-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // canonical resolves any link in the temp path, so the expected strings built from m_Root
    // match the resolved host paths the table returns.
    m_Root = fs::canonical(pattern).string();
    // The table is saved before any test calls SetDrives or LoadDrives, because the singleton
    // outlives each test.
    m_SavedDrives = CDriveTable::Instance().Drives();
    m_SavedCwd = fs::current_path();
  }
  void TearDown() override {
    // The working directory is restored before remove_all, so the process is never left inside the
    // deleted folder.
    fs::current_path(m_SavedCwd);
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }

  // Creates the parent folders, or the folder itself when isDir is true; a file gets one byte so
  // that it exists. Returns the host path.
  std::string Make(const std::string& relPath, bool isDir = false) {
    fs::path path = fs::path(m_Root) / relPath;
    fs::create_directories(isDir ? path : path.parent_path());
    if (!isDir) std::ofstream(path) << "x";
    return path.string();
  }
  // Replaces the whole table with a single fixed drive C at the test folder with an empty label.
  void MapC() { CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}}); }
  std::optional<std::string> Host(const std::string& winPath) {
    return CDriveTable::Instance().ToHostPath(winPath);
  }

  std::string m_Root;
  std::vector<SDrive> m_SavedDrives;
  fs::path m_SavedCwd;
};

// Key d is lower case, the folder has a trailing slash, the type has spaces around it, and the
// label keeps everything after the second comma, including its own comma. E (missing folder) and F
// (unknown type) are reported and left out. With no C key, C defaults to the host root, so the
// letters read back are C and D.
TEST_F(DriveTableTest, LoadReadsDrivesAndReportsAMissingFolder) {
  Make("data", true);
  std::string ini = Make("drives.ini");
  // CRLF line endings must parse the same as bare LF ones in the next test.
  std::ofstream(ini) << "[Drives]\r\n"
                     << "d=" << m_Root << "/data/, network , Data Disk, 2\r\n"
                     << "E=" << m_Root << "/missing\r\n"
                     << "F=" << m_Root << "/data,floppy\r\n";
  std::vector<std::string> problems;
  platform::LoadDrives(ini, &problems);

  const CDriveTable& table = CDriveTable::Instance();
  EXPECT_EQ(table.LogicalDrives(), "CD");
  const SDrive* c = table.Find('c');
  ASSERT_NE(c, nullptr);  // no C key: the host root
  EXPECT_EQ(c->m_HostPath, "/");
  EXPECT_EQ(c->m_Type, DRIVE_FIXED);
  const SDrive* d = table.Find('D');
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_HostPath, m_Root + "/data");
  EXPECT_EQ(d->m_Type, DRIVE_REMOTE);
  EXPECT_EQ(d->m_Label, "Data Disk, 2");
  // One problem per refused key, in the order the keys appear in the file.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "Drive E: folder " + m_Root + "/missing not found.");
  EXPECT_EQ(problems[1], "Drive F: unknown type floppy.");
}

// A lower-case section name is accepted, and an explicit C key replaces the host-root default, so
// C is the only drive.
TEST_F(DriveTableTest, LoadWithACKeyMapsCThere) {
  Make("croot", true);
  std::string ini = Make("drives.ini");
  std::ofstream(ini) << "[drives]\nC=" << m_Root << "/croot,cdrom\n";
  platform::LoadDrives(ini);
  const SDrive* c = CDriveTable::Instance().Find('C');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_HostPath, m_Root + "/croot");
  EXPECT_EQ(c->m_Type, DRIVE_CDROM);
  EXPECT_EQ(CDriveTable::Instance().LogicalDrives(), "C");
}

// Three spellings of alpha exist. An exact spelling wins. Otherwise the first in byte order wins:
// 'A' (0x41) sorts before 'a' (0x61), so ALPHA comes before Alpha and alpha. Components that do
// not exist keep the caller's spelling. A trailing backslash, or a bare "C:", maps to the folder
// itself.
TEST_F(DriveTableTest, ComponentsResolveIgnoringCaseExactNameFirst) {
  for (const char* dir : {"ftp/ALPHA", "ftp/Alpha", "ftp/alpha", "ftp/Pub"}) Make(dir, true);
  Make("ftp/Pub/Read Me.TXT");
  MapC();
  struct SCase {
    const char* m_WinPath;
    std::string m_Host;
  } cases[] = {
      {"C:\\ftp\\alpha", m_Root + "/ftp/alpha"},  // exact name wins
      {"C:\\ftp\\Alpha", m_Root + "/ftp/Alpha"},
      {"C:\\FTP\\aLpHa", m_Root + "/ftp/ALPHA"},  // else the first in byte order
      {"c:\\FTP\\pub\\read me.txt", m_Root + "/ftp/Pub/Read Me.TXT"},
      {"C:\\ftp\\PUB\\NewFile.Txt", m_Root + "/ftp/Pub/NewFile.Txt"},  // new file keeps spelling
      {"C:\\ftp\\NoDir\\Sub\\x", m_Root + "/ftp/NoDir/Sub/x"},         // so does a missing folder
      {"C:\\ftp\\pub\\", m_Root + "/ftp/Pub"},
      {"C:\\", m_Root},
      {"C:", m_Root},
  };
  // Streaming the Windows path into the expectation names the failing case.
  for (const SCase& c : cases) EXPECT_EQ(Host(c.m_WinPath), c.m_Host) << c.m_WinPath;
}

// Only a/b exists, yet "a\..\b" gives /b, so dots are applied to the text and not looked up on
// disk. Any ".." beyond the drive root stays at the root, so "C:\..\..\etc\passwd" lands under
// m_Root and not at the host's /etc. A doubled backslash collapses to one separator.
TEST_F(DriveTableTest, DotsApplyToTheTextAndNeverClimbAboveTheRoot) {
  Make("a/b", true);
  MapC();
  struct SCase {
    const char* m_WinPath;
    std::string m_Host;
  } cases[] = {
      {"C:\\a\\..\\b", m_Root + "/b"},
      {"C:\\a\\.\\b", m_Root + "/a/b"},
      {"C:\\..\\..\\etc\\passwd", m_Root + "/etc/passwd"},
      {"C:\\a\\..\\..\\..", m_Root},
      {"C:\\a\\\\b", m_Root + "/a/b"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Host(c.m_WinPath), c.m_Host) << c.m_WinPath;
}

// Refusals give nullopt: an unmapped letter, a forward slash inside a path, a UNC path and an
// empty string.
TEST_F(DriveTableTest, RefusesUnknownDrivesSlashesAndOverlongPaths) {
  MapC();
  EXPECT_EQ(Host("Q:\\x"), std::nullopt);
  EXPECT_EQ(Host("C:\\a/b"), std::nullopt);
  EXPECT_EQ(Host("\\\\server\\share\\x"), std::nullopt);
  EXPECT_EQ(Host(""), std::nullopt);
  // "C:\" is three characters, so this string is exactly WIN_PATH_MAX long and must be accepted;
  // one more character must be refused.
  std::string longest = "C:\\" + std::string(WIN_PATH_MAX - 3, 'n');
  EXPECT_EQ(Host(longest), m_Root + "/" + std::string(WIN_PATH_MAX - 3, 'n'));
  EXPECT_EQ(Host(longest + "n"), std::nullopt);
}

// The working directory is under drive C, so relative names resolve from m_Root/inst without
// regard to case. Extra ".." segments clamp at the drive root, and a leading backslash means the
// root of C.
TEST_F(DriveTableTest, RelativePathsResolveAgainstTheWorkingDirectory) {
  Make("inst/VezOvazor.ini");
  Make("inst/Logs", true);
  Make("other", true);
  MapC();
  fs::current_path(m_Root + "/inst");
  EXPECT_EQ(Host(".\\vezovazor.INI"), m_Root + "/inst/VezOvazor.ini");
  EXPECT_EQ(Host("VezOvazor.ini"), m_Root + "/inst/VezOvazor.ini");
  EXPECT_EQ(Host("logs\\x.log"), m_Root + "/inst/Logs/x.log");
  EXPECT_EQ(Host("..\\OTHER"), m_Root + "/other");
  EXPECT_EQ(Host("..\\..\\..\\x"), m_Root + "/x");
  EXPECT_EQ(Host("\\other"), m_Root + "/other");
}

// Only D is mapped, and the working directory is not under it. Relative paths must still resolve
// from the host working directory, with the same case-insensitive lookup (LOGS finds Logs).
TEST_F(DriveTableTest, RelativePathsWorkWhenTheWorkingDirectoryIsOutsideEveryDrive) {
  Make("inst/Logs", true);
  Make("ftp", true);
  CDriveTable::Instance().SetDrives({SDrive{'D', m_Root + "/ftp", DRIVE_FIXED, ""}});
  fs::current_path(m_Root + "/inst");
  EXPECT_EQ(Host(".\\LOGS\\x.log"), m_Root + "/inst/Logs/x.log");
  EXPECT_EQ(Host("..\\ftp"), m_Root + "/ftp");
}

// Both drives cover ftp/pub, and D wins because its folder is longer. D's trailing slash does not
// stop the match. A shared prefix counts only at a component boundary, so pubx stays on C. Dots
// are applied before matching, so ftp/./pub/../y is ftp/y, under C.
TEST_F(DriveTableTest, WindowsPathUsesTheLongestCoveringDrive) {
  CDriveTable::Instance().SetDrives(
      {SDrive{'C', m_Root, DRIVE_FIXED, ""}, SDrive{'D', m_Root + "/ftp/pub/", DRIVE_FIXED, ""}});
  const CDriveTable& table = CDriveTable::Instance();
  EXPECT_EQ(table.ToWindowsPath(m_Root + "/ftp/pub/in/x.txt"), "D:\\in\\x.txt");
  EXPECT_EQ(table.ToWindowsPath(m_Root + "/ftp/pub"), "D:\\");
  EXPECT_EQ(table.ToWindowsPath(m_Root + "/ftp/pubx"), "C:\\ftp\\pubx");  // not a prefix by name
  EXPECT_EQ(table.ToWindowsPath(m_Root + "/ftp/./pub/../y"), "C:\\ftp\\y");
  EXPECT_EQ(table.ToWindowsPath(m_Root), "C:\\");
  EXPECT_EQ(table.ToWindowsPath("/etc"), std::nullopt);
  // Host paths outside every drive, host names containing a backslash, and relative host paths all
  // give nullopt.
  EXPECT_EQ(table.ToWindowsPath(m_Root + "/back\\slash"), std::nullopt);
  EXPECT_EQ(table.ToWindowsPath("relative/x"), std::nullopt);
}

// A drive at "/" covers every absolute path. Its root maps to "C:\" and back to "/", not to an
// empty or doubled slash.
TEST_F(DriveTableTest, TheHostRootDriveCoversEverything) {
  CDriveTable::Instance().SetDrives({SDrive{'C', "/", DRIVE_FIXED, ""}});
  EXPECT_EQ(CDriveTable::Instance().ToWindowsPath("/srv/ftp/pub"), "C:\\srv\\ftp\\pub");
  EXPECT_EQ(CDriveTable::Instance().ToWindowsPath("/"), "C:\\");
  EXPECT_EQ(Host("C:\\"), "/");
}

}  // namespace
