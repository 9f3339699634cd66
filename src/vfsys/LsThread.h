// The listing workers: a process-wide list of threads, each with its own message queue, that
// build directory listings away from the main thread. The main thread posts a request to the
// least-loaded worker (starting new ones up to "LS max threads") and gets it back, finished, as
// WM_LS_DONE on its own queue. Sessions, holds and the transfer of the text are the caller's.
//
// The main thread's side, in order:
//   SetLsDoneQueue(&reactor.Queue());  StartLsThread();            -- start-up
//   LsRequest request(handle, LsRequest::MakeRequestText(options, pr.m_LocalPath, pattern),
//                     user, typeIsAscii);
//   if (!PostLsRequest(std::move(request))) -> 451 "Failed to execute ls."; else hold the session
//   on WM_LS_DONE:  std::shared_ptr<LsRequest> done = TakeLsDone(msg);
//                   look the session up by done->m_UserHandle; if it is still there it takes
//                   std::move(done->m_Result) and done->m_RequestText and sends from memory;
//                   then drop `done` (the account reference goes with it; the tree's Release
//                   joins there with the virtual file system). A session that left just drops it.
//   StopAllLsThreads();                                             -- shutdown, before the
//                                                                      done queue goes away
#pragma once
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/MessageQueue.h"
#include "vfsys/GuardedCounter.h"

class LsRequest;

// One worker. Created by the main thread (through PostLsRequest or StartLsThread) and owned by
// the process-wide list, which holds it until StopAllLsThreads (or the end of the process) asks
// its thread to stop and joins it. A stop request queues WM_QUIT behind the waiting requests.
class CLsThread {
 public:
  // What the choice of a worker sees of each one, in list order (newest first).
  struct SWorkerState {
    int m_Number = 0;
    long m_Load = 0;
    bool m_IsRunning = false;  // its thread has its queue and takes requests
  };
  struct SChoice {
    int m_Best = -1;          // least-loaded running worker (first wins ties), -1 when none
    bool m_StartNew = false;  // start a new worker; m_Best is the fallback when that fails
  };

  CLsThread(const CLsThread&) = delete;
  CLsThread& operator=(const CLsThread&) = delete;

  // ---- Main thread ----
  // False (after a log line) when no worker can take it; the request and its account reference
  // are then given back here, and the caller replies 451.
  static bool PostRequest(LsRequest request);
  // Starts one worker; false when its thread cannot be created.
  static bool StartOne();
  // Asks every worker to stop, then joins and frees them all; a worker first finishes the
  // requests queued before it.
  static void StopAll();
  static void SetDoneQueue(CMessageQueue* queue);
  static int Count();
  // Worker objects not yet freed, in or out of the list.
  static int Live();
  static std::vector<SWorkerState> Snapshot();
  // A worker below load 1 is used as is; a busier one only when the pool is full.
  static SChoice ChooseWorker(const std::vector<SWorkerState>& workers, int count, int maxThreads);

  // ---- Worker thread ----
  // Builds the listing into request.m_Result.
  void ls(LsRequest& request);

 private:
  friend struct std::default_delete<CLsThread>;
  explicit CLsThread(int number);
  ~CLsThread();

  static CLsThread* StartLocked();  // the list's lock is held
  void Run(const std::stop_token& stop);
  void HandleRequest(std::shared_ptr<LsRequest> request);

  CMessageQueue m_Queue;
  std::atomic<uint64_t> m_ThreadId{0};  // 0 until the queue takes requests
  int m_Number;
  std::promise<void> m_Started;
  GuardedCounter m_Load;
  bool m_AddedRecursiveLoad = false;  // worker thread only
  std::jthread m_Thread;  // last: joined before the queue and the counters go
};

// The main thread's calls, as named in the file comment above.
bool PostLsRequest(LsRequest request);
bool StartLsThread();
void StopAllLsThreads();
void SetLsDoneQueue(CMessageQueue* queue);
// The finished request of a WM_LS_DONE message; null for any other message.
std::shared_ptr<LsRequest> TakeLsDone(SMessage& msg);
