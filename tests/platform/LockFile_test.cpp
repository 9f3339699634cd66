/*
 * Tests CLockFile, an exclusive lock on a path that is taken with Acquire and dropped with
 * Release, and that the static IsLockedByOther can probe without creating the file. Each test gets
 * a fresh temporary folder. The lock path ".lock" inside it is set up by the fixture and removed
 * with the folder. The tests check refusal within the process, refusal seen by another process,
 * and the error GetLastFsError reports after a refused or failed Acquire.
 */
#include "platform/LockFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-lock-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = pattern;
    m_Lock = m_Root + "/.lock";
  }
  void TearDown() override { fs::remove_all(m_Root); }

  std::string m_Root;
  std::string m_Lock;
};

TEST_F(LockFileTest, SecondAcquireFailsUntilTheFirstReleases) {
  CLockFile first, second;
  EXPECT_FALSE(CLockFile::IsLockedByOther(m_Lock));
  EXPECT_FALSE(fs::exists(m_Lock)) << "a probe must not create the file";
  ASSERT_TRUE(first.Acquire(m_Lock));
  EXPECT_TRUE(first.IsHeld());
  EXPECT_TRUE(fs::exists(m_Lock));
  EXPECT_TRUE(CLockFile::IsLockedByOther(m_Lock));

  // The second object is refused while the first holds the lock, and the refusal is reported as
  // ERROR_SHARING_VIOLATION.
  EXPECT_FALSE(second.Acquire(m_Lock));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(second.IsHeld());

  first.Release();
  EXPECT_FALSE(first.IsHeld());
  EXPECT_FALSE(CLockFile::IsLockedByOther(m_Lock));
  // The file left behind by the first holder does not block a new Acquire once it is released.
  EXPECT_TRUE(second.Acquire(m_Lock));
}

// Another process sees the lock: util-linux flock(1) exits 1 when it cannot take it.
TEST_F(LockFileTest, AnotherProcessIsRefused) {
  CLockFile lock;
  ASSERT_TRUE(lock.Acquire(m_Lock));
  CProcess probe;
  // A false Start is taken to mean flock(1) is absent, so the test is skipped rather than failed.
  if (!probe.Start("flock", {"-n", m_Lock, "true"})) GTEST_SKIP() << "flock(1) is not installed";
  ASSERT_TRUE(probe.Wait(10000));
  int exitCode = -1;
  ASSERT_TRUE(probe.GetExitCode(exitCode));
  EXPECT_EQ(exitCode, 1);

  lock.Release();
  CProcess again;
  ASSERT_TRUE(again.Start("flock", {"-n", m_Lock, "true"}));
  ASSERT_TRUE(again.Wait(10000));
  ASSERT_TRUE(again.GetExitCode(exitCode));
  // With the lock released, flock takes it, runs "true" and exits 0.
  EXPECT_EQ(exitCode, 0);
}

TEST_F(LockFileTest, AcquireFailsInAMissingFolder) {
  CLockFile lock;
  // Acquire does not create the missing parent folder and reports ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(lock.Acquire(m_Root + "/missing/.lock"));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(lock.IsHeld());
}

}  // namespace
