/*
 * Tests CFile, the Windows-style file object that opens host files through drive-letter paths. It
 * covers how sharing flags decide whether a second open succeeds, and how the open-file table
 * entry behind that decision follows close, destruction, move construction and move assignment. It
 * also covers create, truncate and create-new behaviour, Windows error numbers on failure,
 * conflicts with a flock held through another open file description, and 64-bit seek, read, write
 * and length. Every test runs on a temporary C: holding "data.txt" with ten digits.
 */
#include "platform/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "platform/LockFile.h"

namespace fs = std::filesystem;

namespace {

// C: is a fresh temporary folder holding "data.txt"; the drive table comes back afterwards.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-file-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = fs::canonical(pattern).string();
    m_SavedDrives = CDriveTable::Instance().Drives();
    CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
    std::ofstream(m_Root + "/data.txt") << "0123456789";
  }
  void TearDown() override {
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }

  std::string ReadData() const {
    std::ifstream in(m_Root + "/data.txt", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::string m_Root;
  std::vector<SDrive> m_SavedDrives;
};

// One case: the first open's flags, the second open's flags, and whether the second must succeed.
struct SSharingCase {
  const char* m_What;
  unsigned m_First;
  unsigned m_Second;
  bool m_SecondOpens;
};

constexpr unsigned kRead = CFile::modeRead;
constexpr unsigned kWrite = CFile::modeWrite;
constexpr unsigned kReadWrite = CFile::modeReadWrite;

// A deny-write open refuses a later writer and is refused by an earlier one. Flags with no share
// mode count as exclusive. A read-write deny-write holder still admits a deny-none reader.
constexpr SSharingCase kSharingCases[] = {
    {"deny-write reader, then a writer", kRead | CFile::shareDenyWrite,
     kWrite | CFile::shareDenyNone, false},
    {"writer, then a deny-write reader", kWrite | CFile::shareDenyNone,
     kRead | CFile::shareDenyWrite, false},
    {"deny-none readers coexist", kRead | CFile::shareDenyNone, kRead | CFile::shareDenyNone, true},
    {"deny-write readers coexist", kRead | CFile::shareDenyWrite, kRead | CFile::shareDenyWrite,
     true},
    {"exclusive reader, then any reader", kRead | CFile::shareExclusive,
     kRead | CFile::shareDenyNone, false},
    {"compatibility mode counts as exclusive", kRead, kRead, false},
    {"deny-read writers coexist", kWrite | CFile::shareDenyRead, kWrite | CFile::shareDenyRead,
     true},
    {"deny-read writer, then a reader", kWrite | CFile::shareDenyRead, kRead | CFile::shareDenyNone,
     false},
    {"deny-write writer, then a deny-none reader", kReadWrite | CFile::shareDenyWrite,
     kRead | CFile::shareDenyNone, true},
    {"deny-none reader, then an exclusive writer", kRead | CFile::shareDenyNone,
     kWrite | CFile::shareExclusive, false},
};

TEST_F(FileTest, SharingModesDecideASecondOpen) {
  for (const SSharingCase& c : kSharingCases) {
    // Both files are scoped to one iteration, so each case's opens are closed before the next case
    // starts.
    CFile first, second;
    ASSERT_TRUE(first.Open("C:\\data.txt", c.m_First)) << c.m_What;
    int winError = 0;
    // The second open uses upper case, so the conflict must be found through the case-insensitive
    // lookup. On success winError must be 0.
    EXPECT_EQ(second.Open("C:\\DATA.TXT", c.m_Second, &winError), c.m_SecondOpens) << c.m_What;
    EXPECT_EQ(winError, c.m_SecondOpens ? 0 : ERROR_SHARING_VIOLATION) << c.m_What;
    EXPECT_EQ(second.IsOpen(), c.m_SecondOpens) << c.m_What;
  }
}

// Modes that take no flock, so only the open-file table can refuse the probe.
TEST_F(FileTest, TheTableEntryLeavesWithCloseDestructionAndMoves) {
  // These modes take no flock, so any refusal of the probe comes from the open-file table.
  const unsigned holder = kWrite | CFile::shareDenyRead;
  const unsigned reader = kRead | CFile::shareDenyNone;
  CFile probe;
  {
    CFile first;
    ASSERT_TRUE(first.Open("C:\\data.txt", holder));
    EXPECT_FALSE(probe.Open("C:\\data.txt", reader));
    first.Close();
    EXPECT_TRUE(probe.Open("C:\\data.txt", reader));
    probe.Close();
    ASSERT_TRUE(first.Open("C:\\data.txt", holder));
    CFile moved(std::move(first));
    first.Close();  // a moved-from file owns nothing, so this must release nothing
    EXPECT_FALSE(probe.Open("C:\\data.txt", reader)) << "a move must carry the entry";
    CFile assigned;
    assigned = std::move(moved);
    moved.Close();
    EXPECT_FALSE(probe.Open("C:\\data.txt", reader)) << "an assignment must carry the entry";
  }
  // Leaving the scope destroyed assigned, the last owner, which must release the entry.
  EXPECT_TRUE(probe.Open("C:\\data.txt", reader));
}

// A refused open with modeCreate must fail before truncating, so the ten digits remain.
TEST_F(FileTest, ARefusedOpenNeverTruncates) {
  CFile reader;
  ASSERT_TRUE(reader.Open("C:\\data.txt", kRead | CFile::shareDenyWrite));
  CFile writer;
  int winError = 0;
  EXPECT_FALSE(
      writer.Open("C:\\data.txt", kWrite | CFile::modeCreate | CFile::shareDenyNone, &winError));
  EXPECT_EQ(winError, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadData(), "0123456789");
}

// With modeNoTruncate, the length stays 10 and a seek to the end returns 10, so "ab" appends to
// make 12 bytes. Without it, modeCreate empties the file. A missing name is created.
TEST_F(FileTest, CreateTruncatesUnlessNoTruncate) {
  CFile file;
  ASSERT_TRUE(file.Open(
      "C:\\data.txt", kWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::shareExclusive));
  EXPECT_EQ(file.GetLength(), 10);
  ASSERT_EQ(file.Seek(0, CFile::end), 10);
  EXPECT_EQ(file.Write("ab", 2), 2);
  file.Close();
  EXPECT_EQ(ReadData(), "0123456789ab");
  ASSERT_TRUE(file.Open("C:\\data.txt", kWrite | CFile::modeCreate | CFile::shareExclusive));
  EXPECT_EQ(file.GetLength(), 0);
  ASSERT_TRUE(file.Open("C:\\new.txt", kReadWrite | CFile::modeCreate | CFile::shareExclusive));
  EXPECT_TRUE(fs::exists(m_Root + "/new.txt"));
}

// A truncation marks the file for writeback at its close on ext4 (and stamps it): an empty file is
// never truncated, so the close after a large upload into it does not wait for the disk.
TEST_F(FileTest, CreateLeavesAnEmptyFileUntouched) {
  // The modify time is moved back a day, so any write or truncation at open or close would show as
  // a changed time.
  std::ofstream(m_Root + "/empty.txt").close();
  auto old = fs::last_write_time(m_Root + "/empty.txt") - std::chrono::hours(24);
  fs::last_write_time(m_Root + "/empty.txt", old);
  CFile file;
  ASSERT_TRUE(file.Open("C:\\empty.txt", kWrite | CFile::modeCreate | CFile::shareExclusive));
  EXPECT_EQ(file.GetLength(), 0);
  file.Close();
  EXPECT_EQ(fs::last_write_time(m_Root + "/empty.txt"), old);
}

// modeCreateNew refuses an existing name with ALREADY_EXISTS. A link whose target is missing also
// counts as taken and is not followed, so absent.txt is never created.
TEST_F(FileTest, CreateNewNeverOpensATakenNameNorFollowsALink) {
  CFile file;
  EXPECT_FALSE(file.Open("C:\\data.txt", kWrite | CFile::modeCreateNew | CFile::shareExclusive));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadData(), "0123456789");
  fs::create_symlink(m_Root + "/absent.txt", m_Root + "/link.txt");
  EXPECT_FALSE(file.Open("C:\\link.txt", kWrite | CFile::modeCreateNew | CFile::shareExclusive));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(fs::exists(m_Root + "/absent.txt"));
  ASSERT_TRUE(file.Open("C:\\fresh.txt", kWrite | CFile::modeCreateNew | CFile::shareExclusive));
  EXPECT_EQ(file.Write("new", 3), 3);
}

// Each failure must appear in both the winError out-parameter and GetLastFsError, and leave the
// file closed. A drive root or a fifo cannot be opened as a file.
TEST_F(FileTest, OpenFailsWithWindowsErrorNumbers) {
  struct SCase {
    const char* m_WinPath;
    unsigned m_Flags;
    int m_WinError;
  } cases[] = {
      {"C:\\missing.txt", kRead, ERROR_FILE_NOT_FOUND},
      {"C:\\nodir\\missing.txt", kWrite | CFile::modeCreate, ERROR_PATH_NOT_FOUND},
      {"Q:\\x.txt", kRead, ERROR_PATH_NOT_FOUND},
      {"C:\\", kRead, ERROR_ACCESS_DENIED},
      {"C:\\fifo", kRead | CFile::shareDenyNone, ERROR_ACCESS_DENIED},  // and must not hang
  };
  // The fifo is made before the loop because one case opens it.
  ASSERT_EQ(mkfifo((m_Root + "/fifo").c_str(), 0644), 0);
  for (const SCase& c : cases) {
    CFile file;
    int winError = 0;
    EXPECT_FALSE(file.Open(c.m_WinPath, c.m_Flags, &winError)) << c.m_WinPath;
    EXPECT_EQ(winError, c.m_WinError) << c.m_WinPath;
    EXPECT_EQ(platform::GetLastFsError(), c.m_WinError) << c.m_WinPath;
    EXPECT_FALSE(file.IsOpen());
  }
}

// Another open file description stands for another process: flock conflicts between them.
TEST_F(FileTest, AnotherHoldersLockRefusesLockingOpensOnly) {
  // CLockFile holds a flock on data.txt through its own descriptor. A deny-write open needs a
  // flock and is refused; a deny-none open takes none and succeeds.
  CLockFile otherProcess;
  ASSERT_TRUE(otherProcess.Acquire(m_Root + "/data.txt"));
  CFile file;
  int winError = 0;
  EXPECT_FALSE(file.Open("C:\\data.txt", kRead | CFile::shareDenyWrite, &winError));
  EXPECT_EQ(winError, ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(file.Open("C:\\data.txt", kRead | CFile::shareDenyNone));
  file.Close();
  otherProcess.Release();
  EXPECT_TRUE(file.Open("C:\\data.txt", kRead | CFile::shareDenyWrite));
}

TEST_F(FileTest, OffsetsAndLengthsAre64Bit) {
  // 5 << 30 is 5368709120, so the offset is 5368709127, past any 32-bit range.
  const int64_t beyond4GiB = (int64_t{5} << 30) + 7;
  CFile file;
  ASSERT_TRUE(file.Open("C:\\big.bin", kReadWrite | CFile::modeCreate | CFile::shareExclusive));
  ASSERT_EQ(file.Seek(beyond4GiB, CFile::begin), beyond4GiB);
  ASSERT_EQ(file.Write("Z", 1), 1);
  // Writing one byte at that offset makes the length 5368709128.
  EXPECT_EQ(file.GetLength(), beyond4GiB + 1);
  ASSERT_EQ(file.Seek(-1, CFile::current), beyond4GiB);
  char c = 0;
  EXPECT_EQ(file.Read(&c, 1), 1);
  EXPECT_EQ(c, 'Z');
  // A read at end of file returns 0 rather than failing.
  EXPECT_EQ(file.Read(&c, 1), 0);
  EXPECT_TRUE(file.SetLength(3));
  EXPECT_EQ(file.GetLength(), 3);
  EXPECT_TRUE(file.Flush());
  // A negative absolute seek returns -1 and sets INVALID_PARAMETER.
  EXPECT_EQ(file.Seek(-10, CFile::begin), -1);
  EXPECT_EQ(platform::GetLastFsError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
