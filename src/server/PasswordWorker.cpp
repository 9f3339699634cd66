// One thread is enough: a check costs a few milliseconds of one core, and the main thread needs
// the other. Requests wait in order; a session has at most one out, since it reads no command
// while its PASS is being checked.
#include "server/PasswordWorker.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "accounts/PasswordHash.h"

CPasswordWorker::CPasswordWorker(CReactor& reactor, DoneCallback done)
    : m_Reactor(reactor), m_Done(std::move(done)) {}

// Sets m_Stopping and clears the waiting requests under the lock, then wakes and joins. The worker
// tests m_Stopping after each wait, so a check already running finishes and posts its result, but
// no further check starts. The wake descriptor is unwatched only after the join, when the worker
// can post nothing more.
CPasswordWorker::~CPasswordWorker() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stopping = true;
    m_Requests.clear();
  }
  m_Wake.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
  if (m_Watched) m_Reactor.Unwatch(m_Results.WakeFd());
}

bool CPasswordWorker::StartThread() {
  // The thread starts once, lazily. A failed creation leaves m_Thread unjoinable, so the next
  // Start tries again.
  if (m_Thread.joinable()) return true;
  try {
    m_Thread = std::thread([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

uint32_t CPasswordWorker::Start(uint32_t userHandle, std::string password, std::string storedHash) {
  if (!m_Watched) {
    // The result queue is watched before any request exists. On failure m_Watched stays false, so
    // a later Start retries.
    if (!m_Reactor.Watch(m_Results.WakeFd(), this, true, false)) return 0;
    m_Watched = true;
  }
  if (!StartThread()) return 0;
  uint32_t id = ++m_LastId;
  // Ids wrap at 2^32 and skip 0, which means failure: from m_LastId 0xFFFFFFFF the first increment
  // gives 0, the second gives 1.
  if (id == 0) id = ++m_LastId;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Requests.push_back({id, userHandle, std::move(password), std::move(storedHash)});
  }
  m_Wake.notify_one();
  // OnReady also runs on the main thread, so it cannot handle this result before the id is
  // inserted here.
  m_Outstanding.insert(id);
  return id;
}

// Erasing the id drops any result still to be handled. A request that is still queued is removed
// and never hashed; a check that is running is not stopped.
void CPasswordWorker::Cancel(uint32_t requestId) {
  m_Outstanding.erase(requestId);
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = std::find_if(m_Requests.begin(), m_Requests.end(),
                         [requestId](const SRequest& r) { return r.m_Id == requestId; });
  if (it != m_Requests.end()) m_Requests.erase(it);
}

void CPasswordWorker::WorkerLoop() {
  for (;;) {
    SRequest request;
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Wake.wait(lock, [this] { return m_Stopping || !m_Requests.empty(); });
      if (m_Stopping) return;
      request = std::move(m_Requests.front());
      m_Requests.pop_front();
    }
    bool matches = CPasswordHash::Matches(request.m_Password, request.m_StoredHash);
    SMessage msg;
    msg.m_Id = WM_PASSWORD_DONE;
    msg.m_WParam = request.m_UserHandle;
    // Packs the id and the outcome into one value: id 5 with a match gives (5 << 1) | 1 = 11, and
    // OnReady reads 11 >> 1 = 5 and 11 & 1 = 1.
    msg.m_LParam = (static_cast<int64_t>(request.m_Id) << 1) | (matches ? 1 : 0);
    m_Results.Post(std::move(msg));
  }
}

void CPasswordWorker::OnReady(bool, bool, bool, bool) {
  SMessage msg;
  // Drains every posted result in one readiness call.
  while (m_Results.TryGet(msg)) {
    uint32_t requestId = static_cast<uint32_t>(msg.m_LParam >> 1);
    // Results of cancelled ids are skipped, and erasing first means each id is reported at most
    // once.
    if (m_Outstanding.erase(requestId) == 0) continue;
    m_Done(requestId, static_cast<uint32_t>(msg.m_WParam), (msg.m_LParam & 1) != 0);
  }
}
