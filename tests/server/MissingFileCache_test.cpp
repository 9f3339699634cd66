/*
 * Checks a cache of known-missing files against a real temporary folder. A noted miss holds only
 * while its folder stays unchanged, and a folder changed just now is not believed. Each test maps
 * drive C to the root, so WinPath turns "/tmp/zarn-missing-N/sysmsg0.txt" into
 * "C:\tmp\zarn-missing-N\sysmsg0.txt".
 */
#include "server/MissingFileCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/DriveTable.h"

namespace {

namespace fs = std::filesystem;

class MissingFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDriveTable::Instance().SetDrives({SDrive{'C', "/", 3, ""}});
    m_Dir = fs::temp_directory_path() / ("zarn-missing-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(m_Dir);
    // Setting the new folder's time an hour back makes it old enough to be believed; otherwise
    // every miss in the first test would go untrusted.
    AgeFolder();
  }
  void TearDown() override { fs::remove_all(m_Dir); }
  void AgeFolder() { fs::last_write_time(m_Dir, fs::file_time_type::clock::now() - std::chrono::hours(1)); }
  std::string WinPath(const char* name) const {
    std::string path = "C:" + (m_Dir / name).string();
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  fs::path m_Dir;
  CMissingFileCache m_Cache;
};

TEST_F(MissingFileCacheTest, RemembersAMissFollowedByNoChange) {
  std::string path = WinPath("sysmsg0.txt");
  EXPECT_FALSE(m_Cache.IsKnownMissing(path));
  m_Cache.NoteMissing(path);
  EXPECT_TRUE(m_Cache.IsKnownMissing(path));
  EXPECT_FALSE(m_Cache.IsKnownMissing(WinPath("sysmsg1.txt"))) << "only what was noted";
}

TEST_F(MissingFileCacheTest, AFileCreatedInTheFolderEndsTheMiss) {
  std::string path = WinPath("sysmsg0.txt");
  m_Cache.NoteMissing(path);
  std::ofstream(m_Dir / "sysmsg0.txt") << "now here";
  EXPECT_FALSE(m_Cache.IsKnownMissing(path));
}

TEST_F(MissingFileCacheTest, AFolderChangedJustNowIsNotTrusted) {
  std::ofstream(m_Dir / "other.txt") << "x";  // the folder's time is now
  std::string path = WinPath("sysmsg0.txt");
  m_Cache.NoteMissing(path);
  EXPECT_FALSE(m_Cache.IsKnownMissing(path)) << "a second change within the same second would go unseen";
}

}  // namespace
