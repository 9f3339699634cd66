#include "vfsys/LsThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "VfsysTestSupport.h"
#include "host/RwLock.h"
#include "platform/Clock.h"
#include "vfsys/LsRequest.h"

namespace {

using SWorkerState = CLsThread::SWorkerState;

TEST(CLsThreadChoice, LeastLoadedWorkerOrANewOneBelowTheLimit) {
  struct SCase {
    const char* m_What;
    std::vector<SWorkerState> m_Workers;  // list order: newest first
    int m_Count;
    int m_Max;
    int m_Best;
    bool m_StartNew;
  } cases[] = {
      {"no worker yet", {}, 0, 3, -1, true},
      {"an idle worker is used", {{1, 0, true}}, 1, 3, 0, false},
      {"a busy worker below the limit: start another", {{1, 1, true}}, 1, 3, 0, true},
      {"the idle one among busy ones", {{3, 1, true}, {2, 0, true}, {1, 1, true}}, 3, 3, 1, false},
      {"pool full: the least loaded, first of equals", {{3, 101, true}, {2, 1, true}, {1, 1, true}}, 3, 3, 1, false},
      {"a worker not yet running is never chosen", {{2, 0, false}, {1, 5, true}}, 2, 3, 1, true},
      {"only a worker not yet running: start one", {{1, 0, false}}, 1, 1, -1, true},
      {"limit 0 with a busy worker: queue there", {{1, 3, true}}, 1, 0, 0, false},
  };
  for (const SCase& c : cases) {
    CLsThread::SChoice choice = CLsThread::ChooseWorker(c.m_Workers, c.m_Count, c.m_Max);
    EXPECT_EQ(choice.m_Best, c.m_Best) << c.m_What;
    EXPECT_EQ(choice.m_StartNew, c.m_StartNew) << c.m_What;
  }
}

// Real workers posting back to a queue that stands for the main thread's.
class LsThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLsDoneQueue(&m_Done); }
  void TearDown() override {
    StopAllLsThreads();
    SetLsDoneQueue(nullptr);
  }
  bool Post(uint32_t handle, const std::string& text, bool ascii = false) {
    return PostLsRequest(LsRequest(handle, text, m_Account.User(), ascii));
  }
  std::shared_ptr<LsRequest> WaitDone() {
    SMessage msg;
    if (!m_Done.Get(msg, 60000)) return nullptr;
    EXPECT_EQ(msg.m_Id, WM_LS_DONE);
    std::shared_ptr<LsRequest> done = TakeLsDone(msg);
    if (done) {
      EXPECT_EQ(msg.m_WParam, done->m_UserHandle);
    }
    return done;
  }
  // Waits for a state the workers reach on their own; the limit only ends a broken test.
  static bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) {
      if (condition()) return true;
      platform::SleepMs(10);
    }
    return condition();
  }
  static bool AllLoadsAre(long load) {
    for (const SWorkerState& w : CLsThread::Snapshot())
      if (w.m_Load != load) return false;
    return true;
  }

  CMessageQueue m_Done;
  COptionsGuard m_Options;
  CVfsLogCapture m_Log;
  CDriveFolder m_Dir;
  CListerAccount m_Account;
};

// The finished request comes back with its handle and text; whether the session is still there
// or gone, dropping the request gives the account reference back.
TEST_F(LsThreadTest, HandBackCarriesTheListingAndTheAccountReferenceEndsWithIt) {
  m_Dir.MakeFile("pub/a.txt", 10);
  ASSERT_TRUE(Post(42, "-l D:\\pub", true));
  ASSERT_TRUE(Post(43, "- D:\\pub"));
  std::set<uint32_t> sessions = {42};  // 43 has left meanwhile

  std::string delivered;
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<LsRequest> done = WaitDone();
    ASSERT_TRUE(done);
    EXPECT_EQ(m_Account.User()->InUseCount(), 2 - i);
    if (sessions.count(done->m_UserHandle)) {
      delivered = std::move(done->m_Result);
    } else {
      EXPECT_EQ(done->m_Result, "a.txt\n");
    }
  }
  EXPECT_EQ(m_Account.User()->InUseCount(), 0);
  EXPECT_EQ(delivered.substr(0, 11), "total 123\r\n");
  EXPECT_NE(delivered.find(" a.txt\r\n"), std::string::npos) << delivered;
  EXPECT_EQ(m_Log.Count("Generic LS #01 Starting up."), 1) << m_Log.Text();
  EXPECT_NE(m_Log.Text().find("CLsThread::ls() Performed in "), std::string::npos);
}

TEST_F(LsThreadTest, RefusedPostGivesTheAccountBack) {
  SetLsDoneQueue(nullptr);
  EXPECT_FALSE(Post(1, "-l D:\\"));
  EXPECT_EQ(m_Account.User()->InUseCount(), 0);
  EXPECT_EQ(CLsThread::Count(), 0);
  EXPECT_FALSE(PostLsRequest(LsRequest(2, "-l D:\\", nullptr, false)));
}

// Busy workers (held up on the account lock) make the pool grow to "LS max threads"; a fourth
// request then queues on an existing worker. Every request still comes back, every load returns
// to zero, and stopping ends every worker.
TEST_F(LsThreadTest, PoolGrowsToTheLimitThenQueuesOnTheLeastLoaded) {
  Options().m_LsMaxThreads = 3;
  m_Dir.MakeFile("pub/a.txt");
  {
    CRwLockHolder block(UserDataLock(), CRwLock::Exclusive);
    for (uint32_t handle = 1; handle <= 3; ++handle) {
      ASSERT_TRUE(Post(handle, "- D:\\pub"));
      ASSERT_TRUE(WaitUntil([handle] { return CLsThread::Count() == static_cast<int>(handle) && AllLoadsAre(1); }));
    }
    ASSERT_TRUE(Post(4, "- D:\\pub"));
    EXPECT_EQ(CLsThread::Count(), 3);
  }
  std::set<uint32_t> handles;
  for (int i = 0; i < 4; ++i) {
    std::shared_ptr<LsRequest> done = WaitDone();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->m_Result, "a.txt\n");
    handles.insert(done->m_UserHandle);
  }
  EXPECT_EQ(handles, (std::set<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(CLsThread::Count(), 3);
  EXPECT_TRUE(WaitUntil([] { return AllLoadsAre(0); }));

  StopAllLsThreads();
  EXPECT_EQ(CLsThread::Count(), 0);
  for (const char* line : {"LS Thread #01: Done.", "LS Thread #02: Done.", "LS Thread #03: Done."})
    EXPECT_EQ(m_Log.Count(line), 1) << line;
}

// Stopping right after posting: every queued request is still answered, and once the stop
// returns no worker object or thread is left behind.
TEST_F(LsThreadTest, StopAnswersTheQueueThenJoinsAndFreesEveryWorker) {
  Options().m_LsMaxThreads = 2;
  m_Dir.MakeFile("pub/a.txt");
  {
    CRwLockHolder block(UserDataLock(), CRwLock::Exclusive);
    for (uint32_t handle = 1; handle <= 2; ++handle) {
      ASSERT_TRUE(Post(handle, "- D:\\pub"));
      ASSERT_TRUE(WaitUntil([handle] { return CLsThread::Count() == static_cast<int>(handle) && AllLoadsAre(1); }));
    }
    for (uint32_t handle = 3; handle <= 6; ++handle) ASSERT_TRUE(Post(handle, "- D:\\pub"));
    EXPECT_EQ(CLsThread::Live(), 2);
  }
  StopAllLsThreads();
  EXPECT_EQ(CLsThread::Count(), 0);
  EXPECT_EQ(CLsThread::Live(), 0);
  for (const char* line : {"LS Thread #01: Done.", "LS Thread #02: Done."}) EXPECT_EQ(m_Log.Count(line), 1) << line;
  std::set<uint32_t> handles;
  SMessage msg;
  while (m_Done.TryGet(msg)) {
    std::shared_ptr<LsRequest> done = TakeLsDone(msg);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->m_Result, "a.txt\n");
    handles.insert(done->m_UserHandle);
  }
  EXPECT_EQ(handles, (std::set<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m_Account.User()->InUseCount(), 0);

  ASSERT_TRUE(StartLsThread());  // a stopped list starts again from #01
  EXPECT_EQ(CLsThread::Live(), 1);
  StopAllLsThreads();
  EXPECT_EQ(m_Log.Count("Generic LS #01 Starting up."), 2);
  EXPECT_EQ(CLsThread::Live(), 0);
}

// A recursive request weighs 100 more while it runs; the weight must come off again.
TEST_F(LsThreadTest, RecursiveRequestLeavesNoLoadBehind) {
  m_Dir.MakeFile("r/sub/b.txt");
  ASSERT_TRUE(StartLsThread());
  ASSERT_TRUE(Post(9, "-1R D:\\r"));
  std::shared_ptr<LsRequest> done = WaitDone();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->m_Result, "sub\n\nsub:\nb.txt\n");
  EXPECT_TRUE(WaitUntil([] { return AllLoadsAre(0); }));
  EXPECT_EQ(CLsThread::Count(), 1);
}

}  // namespace
