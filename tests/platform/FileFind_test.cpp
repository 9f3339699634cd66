/*
 * Tests CFileFind, which enumerates a folder named by a Windows path and pattern. FindFirst
 * returns the first match and FindNext each later one, each filling an SFindData with the name and
 * its SFileStatus. The fixture maps C: to a small tree of files, a subfolder, a link to it and a
 * name containing a backslash. Names walks a search to its end, recording each entry's status in
 * m_Found for later checks. The last test maps C: to the host root so it can reach a sysctl file.
 */
#include "platform/FileFind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/DriveTable.h"

namespace fs = std::filesystem;

namespace {

// C: is a fresh temporary folder holding a small tree; the drive table comes back afterwards.
class FileFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-find-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = fs::canonical(pattern).string();
    m_SavedDrives = CDriveTable::Instance().Drives();
    CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
    fs::create_directories(m_Root + "/Pub/Sub");
    // "back\slash" is a legal host name that cannot appear in a Windows listing; it is absent from
    // every expected list, so enumeration must skip it.
    for (const char* name : {"a.txt", "B.TXT", "README", ".hidden", "ab.txt", "back\\slash"}) {
      std::ofstream(m_Root + "/Pub/" + name) << "data";
    }
    fs::create_directory_symlink(m_Root + "/Pub/Sub", m_Root + "/Pub/LinkToSub");
  }
  void TearDown() override {
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }

  // Every name found, in the order found.
  std::vector<std::string> Names(const std::string& winPattern) {
    std::vector<std::string> names;
    CFileFind find;
    SFindData data;
    // The loop stops at the first false, whether from FindFirst or FindNext.
    for (bool more = find.FindFirst(winPattern, data); more; more = find.FindNext(data)) {
      names.push_back(data.m_Name);
      m_Found[data.m_Name] = data.m_Status;
    }
    return names;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_Root;
  std::vector<SDrive> m_SavedDrives;
  std::map<std::string, SFileStatus> m_Found;
};

TEST_F(FileFindTest, PatternsSelectEntriesWithDotsFirst) {
  const std::vector<std::string> all = {".",      "..",  ".hidden", "B.TXT", "LinkToSub",
                                        "README", "Sub", "a.txt",   "ab.txt"};
  struct SCase {
    const char* m_Pattern;
    std::vector<std::string> m_Names;
  } cases[] = {
      {"C:\\pub\\*.*", all},
      {"C:\\PUB\\*", all},
      {"C:\\Pub\\*.txt", {"B.TXT", "a.txt", "ab.txt"}},
      {"C:\\Pub\\?.txt", {"B.TXT", "a.txt"}},
      {"C:\\Pub\\??", {".."}},
      {"C:\\Pub\\readme", {"README"}},  // no wildcard: that one entry, in its own spelling
      {"C:\\Pub\\sub", {"Sub"}},
  };
  for (const SCase& c : cases) {
    std::vector<std::string> names = Names(c.m_Pattern);
    EXPECT_EQ(Sorted(names), c.m_Names) << c.m_Pattern;
    // Whatever order the rest come in, "." and ".." must be the first two entries.
    bool wantsDots = std::find(c.m_Names.begin(), c.m_Names.end(), ".") != c.m_Names.end();
    if (wantsDots) {
      ASSERT_GE(names.size(), 2u);
      EXPECT_EQ(names[0], ".") << c.m_Pattern;
      EXPECT_EQ(names[1], "..") << c.m_Pattern;
    }
  }
}

// At a drive's root there is no "." or ".."; "C:*", without a backslash, means the same folder.
TEST_F(FileFindTest, NoDotsAtADrivesRoot) {
  EXPECT_EQ(Sorted(Names("C:\\*.*")), std::vector<std::string>{"Pub"});
  EXPECT_EQ(Sorted(Names("C:*")), std::vector<std::string>{"Pub"});
}

TEST_F(FileFindTest, EntriesCarryTheirStatus) {
  Names("C:\\Pub\\*");
  // Size 4 is the "data" written in SetUp.
  EXPECT_EQ(m_Found["a.txt"].m_Attributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(m_Found["a.txt"].m_Size, 4u);
  EXPECT_EQ(m_Found[".hidden"].m_Attributes, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(m_Found["Sub"].m_Attributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(m_Found["Sub"].m_IsSymlink);
  // A link to a folder reports its target's directory attribute and sets m_IsSymlink.
  EXPECT_EQ(m_Found["LinkToSub"].m_Attributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(m_Found["LinkToSub"].m_IsSymlink);
  EXPECT_EQ(m_Found["."].m_Attributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(m_Found[".."].m_Attributes, FILE_ATTRIBUTE_DIRECTORY);
}

// No match in an existing folder gives FILE_NOT_FOUND. A missing folder, or a file used as a
// folder, gives PATH_NOT_FOUND. A pattern matching one name yields it once, and the following
// FindNext reports NO_MORE_FILES.
TEST_F(FileFindTest, NothingFoundTellsWhy) {
  CFileFind find;
  SFindData data;
  EXPECT_FALSE(find.FindFirst("C:\\Pub\\*.doc", data));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(find.FindFirst("C:\\Pub\\nothing.txt", data));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(find.FindFirst("C:\\NoFolder\\*.*", data));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(find.FindFirst("C:\\Pub\\a.txt\\*", data));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(find.FindFirst("C:\\Pub\\a.txt", data));
  EXPECT_FALSE(find.FindNext(data));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_NO_MORE_FILES);
}

}  // namespace

namespace {

// Permission bits do not stop root, so a sysctl file, read-only even for root, stands for one.
TEST(FileFindProbe, ReadOnlyIsReportedUnlessTheCallerSkipsItsProbe) {
  // There is no fixture here, so the table is saved and restored by hand, with C mapped to the
  // host root to reach /proc.
  std::vector<SDrive> saved = CDriveTable::Instance().Drives();
  CDriveTable::Instance().SetDrives({SDrive{'C', "/", DRIVE_FIXED, ""}});
  for (bool skip : {false, true}) {
    CFileFind find;
    if (skip) find.SkipReadOnlyProbe();
    SFindData data;
    ASSERT_TRUE(find.FindFirst("C:\\proc\\sys\\kernel\\osrel*", data));
    EXPECT_EQ(data.m_Name, "osrelease");
    // osrelease cannot be written, yet with the probe skipped it reports NORMAL, so only the probe
    // detects read-only here.
    EXPECT_EQ(data.m_Status.m_Attributes, skip ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY) << skip;
  }
  CDriveTable::Instance().SetDrives(saved);
}

}  // namespace
