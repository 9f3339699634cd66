// Workers are started on demand and stay until shutdown. A recursive request adds 100 to its
// worker's load while it runs, which steers new requests elsewhere. The list owns every worker
// and its thread; a worker never touches the list, so joining never waits on the list's lock.
#include "vfsys/LsThread.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "host/ExceptionLogger.h"
#include "host/Log.h"
#include "host/Options.h"
#include "platform/Clock.h"
#include "vfsys/LsAccountView.h"
#include "vfsys/LsPriority.h"
#include "vfsys/LsListing.h"
#include "vfsys/LsRequest.h"

namespace {

constexpr unsigned WM_QUIT = 0x0012;
constexpr long RECURSIVE_LOAD = 100;

std::atomic<int> g_LiveWorkers{0};

// Built on first use, so it outlives whatever started a worker; at the end of the process it
// stops and joins any worker the shutdown left (normally none).
struct SWorkerList {
  std::mutex m_Lock;
  std::vector<std::unique_ptr<CLsThread>> m_Workers;  // oldest first
  CMessageQueue* m_DoneQueue = nullptr;
};

SWorkerList& Workers() {
  static SWorkerList list;
  return list;
}

}  // namespace

CLsThread::CLsThread(int number) : m_Number(number) { ++g_LiveWorkers; }

CLsThread::~CLsThread() {
  if (m_Thread.joinable()) {
    m_Thread.request_stop();
    m_Thread.join();
  }
  --g_LiveWorkers;
}

CLsThread::SChoice CLsThread::ChooseWorker(const std::vector<SWorkerState>& workers, int count, int maxThreads) {
  SChoice choice;
  for (size_t i = 0; i < workers.size(); ++i) {
    if (!workers[i].m_IsRunning) continue;
    if (choice.m_Best < 0 || workers[i].m_Load < workers[static_cast<size_t>(choice.m_Best)].m_Load)
      choice.m_Best = static_cast<int>(i);
  }
  choice.m_StartNew =
      choice.m_Best < 0 || (workers[static_cast<size_t>(choice.m_Best)].m_Load >= 1 && count < maxThreads);
  return choice;
}

bool CLsThread::PostRequest(LsRequest request) {
  if (!request.Account()) {
    Log(LC_ERROR, "PostLsRequest(): No account. Aborting LIST.");
    return false;
  }
  SWorkerList& list = Workers();
  std::lock_guard<std::mutex> hold(list.m_Lock);
  if (!list.m_DoneQueue) {
    Log(LC_ERROR, "PostLsRequest(): No queue for the results. Aborting LIST.");
    return false;
  }
  request.m_Settings = SLsSettings::From(Options());
  request.m_DoneQueue = list.m_DoneQueue;
  // With the virtual file system, the request takes its lock on the current tree here.

  std::vector<CLsThread*> workers;
  std::vector<SWorkerState> states;
  for (auto w = list.m_Workers.rbegin(); w != list.m_Workers.rend(); ++w) {
    workers.push_back(w->get());
    states.push_back({(*w)->m_Number, (*w)->m_Load.Get(), (*w)->m_ThreadId != 0});
  }
  SChoice choice = ChooseWorker(states, static_cast<int>(list.m_Workers.size()), Options().m_LsMaxThreads);
  CLsThread* worker = choice.m_Best >= 0 ? workers[static_cast<size_t>(choice.m_Best)] : nullptr;
  if (choice.m_StartNew) {
    if (CLsThread* fresh = StartLocked()) worker = fresh;
  }
  if (!worker) {
    Log(LC_ERROR, "No LS thread is running and I am unable to start one. Aborting LIST.");
    return false;
  }
  SMessage msg;
  msg.m_Id = WM_LS_REQUEST;
  msg.m_WParam = request.m_UserHandle;
  msg.m_Payload = std::make_shared<LsRequest>(std::move(request));
  worker->m_Queue.Post(std::move(msg));
  return true;
}

bool CLsThread::StartOne() {
  SWorkerList& list = Workers();
  std::lock_guard<std::mutex> hold(list.m_Lock);
  return StartLocked() != nullptr;
}

CLsThread* CLsThread::StartLocked() {
  SWorkerList& list = Workers();
  std::unique_ptr<CLsThread> worker(new CLsThread(static_cast<int>(list.m_Workers.size()) + 1));
  std::future<void> started = worker->m_Started.get_future();
  CLsThread* self = worker.get();
  try {
    worker->m_Thread = std::jthread([self](std::stop_token stop) { self->Run(stop); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  // The worker never takes the list's lock, so waiting under it is safe.
  started.wait();
  list.m_Workers.push_back(std::move(worker));
  return self;
}

void CLsThread::StopAll() {
  SWorkerList& list = Workers();
  std::vector<std::unique_ptr<CLsThread>> leaving;
  {
    std::lock_guard<std::mutex> hold(list.m_Lock);
    leaving.swap(list.m_Workers);
  }
  // All are asked first so they finish their queues side by side; freeing one joins it.
  for (const std::unique_ptr<CLsThread>& w : leaving) w->m_Thread.request_stop();
  leaving.clear();
}

void CLsThread::SetDoneQueue(CMessageQueue* queue) {
  SWorkerList& list = Workers();
  std::lock_guard<std::mutex> hold(list.m_Lock);
  list.m_DoneQueue = queue;
}

int CLsThread::Count() {
  SWorkerList& list = Workers();
  std::lock_guard<std::mutex> hold(list.m_Lock);
  return static_cast<int>(list.m_Workers.size());
}

int CLsThread::Live() { return g_LiveWorkers; }

std::vector<CLsThread::SWorkerState> CLsThread::Snapshot() {
  SWorkerList& list = Workers();
  std::lock_guard<std::mutex> hold(list.m_Lock);
  std::vector<SWorkerState> states;
  for (auto w = list.m_Workers.rbegin(); w != list.m_Workers.rend(); ++w)
    states.push_back({(*w)->m_Number, (*w)->m_Load.Get(), (*w)->m_ThreadId != 0});
  return states;
}

void CLsThread::Run(const std::stop_token& stop) {
  Logf(LC_DEBUG, "Generic LS #%02d Starting up.", m_Number);
  // A stop queues behind the requests already posted, so each of them is still answered.
  std::stop_callback quitOnStop(stop, [this] {
    SMessage quit;
    quit.m_Id = WM_QUIT;
    m_Queue.Post(std::move(quit));
  });
  m_ThreadId = platform::CurrentThreadId();
  m_Started.set_value();
  for (;;) {
    SMessage msg;
    m_Queue.Get(msg);
    if (msg.m_Id == WM_QUIT) break;
    if (msg.m_Id != WM_LS_REQUEST) {
      Logf(LC_ERROR, "LsThreadEntry(): Received illegal message ID (%u).", msg.m_Id);
      continue;
    }
    HandleRequest(std::static_pointer_cast<LsRequest>(std::move(msg.m_Payload)));
  }
  Logf(LC_DEBUG, "LS Thread #%02d: Done.", m_Number);
}

void CLsThread::HandleRequest(std::shared_ptr<LsRequest> request) {
  ++m_Load;
  m_AddedRecursiveLoad = false;
  if (request) {
    // A failed listing still goes back, empty or partial: the session waits on hold for it.
    ZARN_GUARDED("LsThreadEntry", nullptr, ls(*request));
    CMessageQueue* done = request->m_DoneQueue;
    SMessage msg;
    msg.m_Id = WM_LS_DONE;
    msg.m_WParam = request->m_UserHandle;
    msg.m_Payload = std::move(request);  // the main thread holds the last reference
    done->Post(std::move(msg));
  }
  if (m_AddedRecursiveLoad) m_Load -= RECURSIVE_LOAD;
  --m_Load;
}

void CLsThread::ls(LsRequest& request) {
  uint32_t start = platform::GetTickCount();
  SLsAccountView account = SLsAccountView::Read(request.Account());
  CLsPriority priority(request.m_Settings.m_LsThreadPriority);
  priority.Set(CLsPriority::BelowNormal);
  CLsListing listing(request, account);
  if (listing.IsRecursive()) {
    priority.Set(CLsPriority::Lowest);
    m_Load += RECURSIVE_LOAD;
    m_AddedRecursiveLoad = true;
  }
  request.m_Result = listing.Build();
  priority.Set(CLsPriority::Normal);
  Logf(LC_DEBUG, "CLsThread::ls() Performed in %.3f second(s)", (platform::GetTickCount() - start) * 0.001);
}

bool PostLsRequest(LsRequest request) { return CLsThread::PostRequest(std::move(request)); }
bool StartLsThread() { return CLsThread::StartOne(); }
void StopAllLsThreads() { CLsThread::StopAll(); }
void SetLsDoneQueue(CMessageQueue* queue) { CLsThread::SetDoneQueue(queue); }

std::shared_ptr<LsRequest> TakeLsDone(SMessage& msg) {
  if (msg.m_Id != WM_LS_DONE) return nullptr;
  return std::static_pointer_cast<LsRequest>(std::move(msg.m_Payload));
}
