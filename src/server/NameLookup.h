// Reverse name look-ups of callers' addresses on worker threads. A request carries the user handle
// by value; the result comes back through a message queue that the reactor watches, so the done
// callback runs on the main server thread, which looks the session up again. Start, Cancel and the
// callback: main server thread only; the workers touch nothing but the request list and the queue.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/Reactor.h"

// Error numbers of a failed look-up, as the log texts name them.
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;
// "WSAENETDOWN", ..., "Unknown error".
const char* LookupErrorName(int error);

class CNameLookup : private IReadyHandler {
 public:
  // name is empty and error non-zero when the look-up failed.
  using DoneCallback =
      std::function<void(uint32_t requestId, uint32_t userHandle, const std::string& name, int error)>;

  CNameLookup(CReactor& reactor, DoneCallback done, size_t maxWorkers = 4);
  ~CNameLookup() override;  // waits for look-ups in progress
  CNameLookup(const CNameLookup&) = delete;
  CNameLookup& operator=(const CNameLookup&) = delete;

  // Returns the request id (never 0); 0 when the look-up could not be started.
  uint32_t Start(uint32_t userHandle, const std::string& dottedAddress);
  // The request's result will not be reported.
  void Cancel(uint32_t requestId);
  size_t Outstanding() const { return m_Outstanding.size(); }

 private:
  struct SRequest {
    uint32_t m_Id;
    uint32_t m_UserHandle;
    std::string m_Address;
  };
  struct SResult {
    std::string m_Name;
    int m_Error = 0;  // the look-up's failure number, 0 on success
  };

  void WorkerLoop();
  void OnReady(bool readable, bool writable, bool hangup, bool error) override;

  CReactor& m_Reactor;
  DoneCallback m_Done;
  size_t m_MaxWorkers;
  CMessageQueue m_Results;
  bool m_Watched = false;
  uint32_t m_LastId = 0;
  std::unordered_set<uint32_t> m_Outstanding;  // main thread

  std::mutex m_Mutex;  // guards the fields below
  std::condition_variable m_Wake;
  std::deque<SRequest> m_Requests;
  size_t m_IdleWorkers = 0;
  bool m_Stopping = false;
  std::vector<std::thread> m_Workers;
};
