// Workers are started on demand, up to a small number, since a slow name server blocks a worker
// for seconds; a cancelled request still waiting is dropped before a worker takes it.
#include "server/NameLookup.h"

#include <algorithm>

#include "platform/AsyncSocket.h"
#include "platform/WinsockError.h"

namespace {
// The message id put on every result posted to m_Results.
constexpr unsigned WM_DNS_DONE = 0x411;
}

// Only the six listed codes have names; any other code gives "Unknown error".
const char* LookupErrorName(int error) {
  switch (error) {
    case platform::WSAENETDOWN: return "WSAENETDOWN";
    case platform::WSAENOBUFS: return "WSAENOBUFS";
    case WSAHOST_NOT_FOUND: return "WSAHOST_NOT_FOUND";
    case WSATRY_AGAIN: return "WSATRY_AGAIN";
    case WSANO_RECOVERY: return "WSANO_RECOVERY";
    case WSANO_DATA: return "WSANO_DATA";
    default: return "Unknown error";
  }
}

// A maxWorkers of 0 is raised to 1, so queued requests always have a worker to run them.
CNameLookup::CNameLookup(CReactor& reactor, DoneCallback done, size_t maxWorkers)
    : m_Reactor(reactor), m_Done(std::move(done)), m_MaxWorkers(std::max<size_t>(1, maxWorkers)) {}

// Queued requests are cleared under the lock before the wake-up, so workers return instead of
// taking them. A worker in the middle of a lookup holds up join until that lookup ends.
CNameLookup::~CNameLookup() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stopping = true;
    m_Requests.clear();
  }
  m_Wake.notify_all();
  for (std::thread& worker : m_Workers) worker.join();
  if (m_Watched) m_Reactor.Unwatch(m_Results.WakeFd());
}

// The result queue is watched only once a first request arrives. A failed watch returns 0, and 0
// is never given out as an id, so callers can treat 0 as failure.
uint32_t CNameLookup::Start(uint32_t userHandle, const std::string& dottedAddress) {
  if (!m_Watched) {
    if (!m_Reactor.Watch(m_Results.WakeFd(), this, true, false)) return 0;
    m_Watched = true;
  }
  uint32_t id = ++m_LastId;
  if (id == 0) id = ++m_LastId;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Requests.push_back({id, userHandle, dottedAddress});
    // A new worker is started only when none is idle and the cap has not been reached; otherwise
    // the request waits for a busy worker.
    if (m_IdleWorkers == 0 && m_Workers.size() < m_MaxWorkers)
      m_Workers.emplace_back([this] { WorkerLoop(); });
  }
  m_Wake.notify_one();
  // Workers never touch m_Outstanding. Only Start, Cancel and OnReady use it, outside the mutex.
  m_Outstanding.insert(id);
  return id;
}

// Removing the id from m_Outstanding makes OnReady drop a result that is already being looked up.
// Removing the queued request means no worker will take it.
void CNameLookup::Cancel(uint32_t requestId) {
  m_Outstanding.erase(requestId);
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = std::find_if(m_Requests.begin(), m_Requests.end(),
                         [requestId](const SRequest& r) { return r.m_Id == requestId; });
  if (it != m_Requests.end()) m_Requests.erase(it);
}

void CNameLookup::WorkerLoop() {
  for (;;) {
    SRequest request;
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      // The idle count is what Start reads to decide whether to start another worker.
      ++m_IdleWorkers;
      m_Wake.wait(lock, [this] { return m_Stopping || !m_Requests.empty(); });
      --m_IdleWorkers;
      // Stopping takes priority over requests still queued.
      if (m_Stopping) return;
      request = std::move(m_Requests.front());
      m_Requests.pop_front();
    }
    auto result = std::make_shared<SResult>();
    // The lookup runs without the lock, so other workers and Start are not blocked during a slow
    // name-server wait.
    result->m_Name = platform::ReverseLookup(request.m_Address, result->m_Error);
    SMessage msg;
    msg.m_Id = WM_DNS_DONE;
    msg.m_WParam = request.m_UserHandle;
    msg.m_LParam = request.m_Id;
    msg.m_Payload = result;
    m_Results.Post(std::move(msg));
  }
}

// One wake-up drains every posted result. Results whose id was cancelled, or was already
// delivered, are skipped without calling m_Done.
void CNameLookup::OnReady(bool, bool, bool, bool) {
  SMessage msg;
  while (m_Results.TryGet(msg)) {
    uint32_t requestId = static_cast<uint32_t>(msg.m_LParam);
    if (m_Outstanding.erase(requestId) == 0) continue;
    const SResult& result = *static_cast<SResult*>(msg.m_Payload.get());
    m_Done(requestId, static_cast<uint32_t>(msg.m_WParam), result.m_Name, result.m_Error);
  }
}
