/*
 * Tests of the exception logger's throttle, run on the test's own clock with a fresh global log.
 * Each handler name writes at most one line a second; calls in between are counted and later
 * reported as one "more exceptions" line.
 */
#include "host/ExceptionLogger.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "host/Log.h"

namespace {

uint64_t g_NowMs = 0;
uint64_t TestClock() { return g_NowMs; }

// The throttles live as long as the process, so each test uses handler names of its own.
class ExceptionLoggerTest : public CTempFolderTest {
 protected:
  // Each test installs a new log as the global one and starts its clock at 100000 ms; time then
  // moves only when a test adds to g_NowMs.
  void SetUp() override {
    CTempFolderTest::SetUp();
    m_Log = std::make_unique<CLog>(SLogSettings{});
    SetTheLog(m_Log.get());
    g_NowMs = 100000;
    SetExceptionClock(TestClock);
  }
  // The clock hook and the global log are cleared before the log is destroyed, so no later
  // exception report can reach a freed log.
  void TearDown() override {
    SetExceptionClock(nullptr);
    SetTheLog(nullptr);
    m_Log.reset();
    CTempFolderTest::TearDown();
  }
  // The log's lines that contain `needle`, in order.
  std::vector<std::string> Lines(const std::string& needle) {
    m_Log->Flush();
    std::vector<std::string> found;
    std::istringstream text(ReadText("LogFile.log"));
    for (std::string line; std::getline(text, line);)
      if (line.find(needle) != std::string::npos) found.push_back(line.substr(line.find("] ") + 2));
    return found;
  }
  std::unique_ptr<CLog> m_Log;
};

TEST_F(ExceptionLoggerTest, RepeatedFailuresOfOneHandlerWriteOneLine) {
  for (int i = 0; i < 5; ++i) LogException("CFtp", 10, "CTest::OnReceive", nullptr);
  EXPECT_EQ(Lines("*** CAUGHT UNKNOWN EXCEPTION from module CTest::OnReceive").size(), 1u);
}

// At 100000 A and B each write a line and hold back 4 and 2; A's call at 100500 makes 5. At 101000
// the report writes both counts and starts A's next second, so the call at 101999 is held, while
// the one at 102000 first reports that 1 and then writes its own line.
TEST_F(ExceptionLoggerTest, EachHandlerWritesOneLineASecondAndCountsTheRest) {
  for (int i = 0; i < 5; ++i) LogException("CFtp", 10, "CPair::A", "first");
  for (int i = 0; i < 3; ++i) LogException("CFtp", 20, "CPair::B", nullptr);
  g_NowMs += 500;
  LogException("CFtp", 10, "CPair::A", "held");
  ReportHeldBackExceptions();  // not yet a second since the handlers' lines
  EXPECT_EQ(Lines("CPair::").size(), 2u);
  g_NowMs += 500;
  ReportHeldBackExceptions();
  g_NowMs += 999;
  LogException("CFtp", 10, "CPair::A", "held again");
  g_NowMs += 1;
  LogException("CFtp", 10, "CPair::A", "second");
  ReportHeldBackExceptions();  // B has nothing left to report
  const std::vector<std::string> expected = {
      "*** CAUGHT UNKNOWN EXCEPTION from module CPair::A (first) file CFtp line 10",
      "*** CAUGHT UNKNOWN EXCEPTION from module CPair::B ((NULL)) file CFtp line 20",
      "LogException(): 5 more exceptions from module CPair::A were not logged.",
      "LogException(): 2 more exceptions from module CPair::B were not logged.",
      "LogException(): 1 more exceptions from module CPair::A were not logged.",
      "*** CAUGHT UNKNOWN EXCEPTION from module CPair::A (second) file CFtp line 10",
  };
  EXPECT_EQ(Lines("CPair::"), expected);
}

}  // namespace
