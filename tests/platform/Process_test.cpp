/*
 * Tests CProcess, which starts a program with separate arguments and an optional working folder,
 * waits for it with a time limit, reports its exit code and terminates it. The fixture maps drive
 * C: to a fresh temporary folder, so Windows-style program and folder paths resolve into it. It
 * restores the saved drive table in TearDown.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// A child ended by signal n is expected to report 128 + n, with 9 for SIGKILL and 15 for SIGTERM.
constexpr int kSigKillExitCode = 128 + 9;
constexpr int kSigTermExitCode = 128 + 15;

// A fresh working folder mapped as C:; the drive table comes back afterwards.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-proc-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = fs::canonical(pattern).string();
    m_SavedDrives = CDriveTable::Instance().Drives();
    CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
  }
  void TearDown() override {
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }

  std::string ReadFile(const std::string& relPath) const {
    std::ifstream in(m_Root + "/" + relPath, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Polls until the file has content; the child writes it soon after it starts.
  std::string AwaitFile(const std::string& relPath) const {
    // 500 tries of 10 ms give the child about five seconds; an empty result means the file never
    // got content.
    for (int i = 0; i < 500; ++i) {
      std::string content = ReadFile(relPath);
      if (!content.empty()) return content;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  std::string m_Root;
  std::vector<SDrive> m_SavedDrives;
};

TEST_F(ProcessTest, ExitCodeComesBack) {
  CProcess process;
  ASSERT_TRUE(process.Start("/bin/sh", {"-c", "exit 3"}));
  ASSERT_TRUE(process.Wait(10000));
  int exitCode = -1;
  ASSERT_TRUE(process.GetExitCode(exitCode));
  EXPECT_EQ(exitCode, 3);
  EXPECT_FALSE(process.IsRunning());

  CProcess onPath;
  ASSERT_TRUE(onPath.Start("sh", {"-c", "exit 0"}));
  // A limit of -1 is used here as a wait with no time limit.
  ASSERT_TRUE(onPath.Wait(-1));
  ASSERT_TRUE(onPath.GetExitCode(exitCode));
  EXPECT_EQ(exitCode, 0);
}

TEST_F(ProcessTest, ArgumentsArriveAsWordsInTheWorkingDirectory) {
  fs::create_directory(m_Root + "/Work");
  CProcess process;
  ASSERT_TRUE(process.Start(
      "/bin/sh", {"-c", "printf '%s|' \"$@\" > out", "sh", "a b", "$HOME", "*"}, "C:\\work"));
  ASSERT_TRUE(process.Wait(10000));
  EXPECT_EQ(ReadFile("Work/out"), "a b|$HOME|*|");
}

TEST_F(ProcessTest, WaitTimesOutAndTerminateKillsTheWholeGroup) {
  CProcess process;
  // The shell backgrounds a sleep, writes its pid to a file and waits for it. This keeps the child
  // alive through short waits and gives it a grandchild.
  ASSERT_TRUE(process.Start("/bin/sh", {"-c", "sleep 60 & echo $! > pid; wait"}, m_Root));
  std::string grandchild = AwaitFile("pid");
  ASSERT_FALSE(grandchild.empty());
  grandchild.pop_back();  // the line end
  EXPECT_FALSE(process.Wait(50));
  EXPECT_TRUE(process.IsRunning());
  int exitCode = -1;
  // GetExitCode fails while the child still runs.
  EXPECT_FALSE(process.GetExitCode(exitCode));

  ASSERT_TRUE(process.Terminate());
  ASSERT_TRUE(process.Wait(10000));
  ASSERT_TRUE(process.GetExitCode(exitCode));
  // Termination ends the child with SIGKILL (exit code 137), and a second Terminate after the
  // child has ended fails.
  EXPECT_EQ(exitCode, kSigKillExitCode);
  EXPECT_FALSE(process.Terminate());

  // The grandchild died with the group (it may linger as a zombie of whoever adopted it).
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    std::ifstream stat("/proc/" + grandchild + "/stat");
    std::string pid, name, state;
    // The third field of /proc/<pid>/stat is the state; a missing file or the state Z counts as
    // gone.
    gone = !(stat >> pid >> name >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "pid " << grandchild;
}

// The server ignores or blocks signals for itself; a child must not inherit that.
TEST_F(ProcessTest, ChildStartsWithDefaultSignalHandling) {
  // SIGTERM is ignored here only around Start. The child must still die from its own kill -TERM $$
  // and report 143.
  auto previous = std::signal(SIGTERM, SIG_IGN);
  CProcess process;
  bool started = process.Start("/bin/sh", {"-c", "kill -TERM $$; exit 0"});
  std::signal(SIGTERM, previous);
  ASSERT_TRUE(started);
  ASSERT_TRUE(process.Wait(10000));
  int exitCode = -1;
  ASSERT_TRUE(process.GetExitCode(exitCode));
  EXPECT_EQ(exitCode, kSigTermExitCode);
}

TEST_F(ProcessTest, AMissingProgramDoesNotStart) {
  CProcess process;
  // The C: path resolves into the empty temporary folder, so Start finds no file.
  EXPECT_FALSE(process.Start("C:\\missing.exe", {}));
  EXPECT_EQ(platform::GetLastFsError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(process.Start("zarn-no-such-program", {}));
  EXPECT_FALSE(process.IsRunning());
  int exitCode = 0;
  EXPECT_FALSE(process.GetExitCode(exitCode));
  // After failed starts the object holds no child, so Wait(0) is false as well.
  EXPECT_FALSE(process.Wait(0));
}

}  // namespace
