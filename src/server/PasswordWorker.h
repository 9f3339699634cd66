// Checks of hashed passwords on a worker thread, so that a slow hash never holds the main server
// thread. A request carries the user handle, the given password and a copy of the stored hash by
// value; the result comes back through a message queue (WM_PASSWORD_DONE) that the reactor
// watches, so the done callback runs on the main server thread, which looks the session up again.
// Owned by the server. Start, Cancel and the callback: main server thread only; the worker touches
// nothing but the request list and the queue.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/MessageQueue.h"
#include "platform/Reactor.h"

constexpr unsigned WM_PASSWORD_DONE = 0x414;

class CPasswordWorker : private IReadyHandler {
 public:
  using DoneCallback = std::function<void(uint32_t requestId, uint32_t userHandle, bool matches)>;

  CPasswordWorker(CReactor& reactor, DoneCallback done);
  ~CPasswordWorker() override;  // finishes the check in progress; waiting ones are dropped
  CPasswordWorker(const CPasswordWorker&) = delete;
  CPasswordWorker& operator=(const CPasswordWorker&) = delete;

  // Returns the request id (never 0); 0 when the check could not be started (no thread).
  uint32_t Start(uint32_t userHandle, std::string password, std::string storedHash);
  // The request's result will not be reported; a request still waiting is dropped unchecked.
  void Cancel(uint32_t requestId);
  size_t Outstanding() const { return m_Outstanding.size(); }

 private:
  struct SRequest {
    uint32_t m_Id = 0;
    uint32_t m_UserHandle = 0;
    std::string m_Password;
    std::string m_StoredHash;
  };

  bool StartThread();
  void WorkerLoop();
  void OnReady(bool readable, bool writable, bool hangup, bool error) override;

  CReactor& m_Reactor;
  DoneCallback m_Done;
  CMessageQueue m_Results;
  bool m_Watched = false;
  uint32_t m_LastId = 0;
  std::unordered_set<uint32_t> m_Outstanding;  // main thread

  std::mutex m_Mutex;  // guards the fields below
  std::condition_variable m_Wake;
  std::deque<SRequest> m_Requests;
  bool m_Stopping = false;
  std::thread m_Thread;  // started with the first request
};
