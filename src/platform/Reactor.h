// The event loop of one thread: socket readiness, timers, posted messages, signals and deferred
// work. epoll lives in Reactor.cpp only. A reactor is used by the thread that runs it; only
// Queue().Post and Stop may be called from other threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Fd.h"
#include "platform/MessageQueue.h"

// Receives readiness of one descriptor. Owned elsewhere; unwatched before it dies.
class IReadyHandler {
 public:
  virtual ~IReadyHandler() = default;
  virtual void OnReady(bool readable, bool writable, bool hangup, bool error) = 0;
};

class CReactor {
 public:
  using TimerCallback = std::function<void()>;
  using MessageHandler = std::function<void(SMessage&)>;
  using SignalHandler = std::function<void(int signo)>;

  CReactor();
  ~CReactor();
  CReactor(const CReactor&) = delete;
  CReactor& operator=(const CReactor&) = delete;

  // Level-style readiness for read, write when asked. A handler unwatched during a dispatch round
  // gets no further callbacks in that round.
  bool Watch(int fd, IReadyHandler* handler, bool read, bool write);
  bool Modify(int fd, bool read, bool write);
  void Unwatch(int fd);

  // Periodic timer on a timerfd; returns an id > 0, or 0 when no timer could be created.
  int AddTimer(unsigned intervalMs, TimerCallback callback);
  void RemoveTimer(int id);

  // Blocks the signals in the calling thread (call before other threads start, so they inherit
  // the mask) and delivers them through a signalfd to the handler.
  bool WatchSignals(const std::vector<int>& signals, SignalHandler handler);

  // Messages posted to Queue() are handed to the handler on this thread, oldest first.
  void SetMessageHandler(MessageHandler handler);
  CMessageQueue& Queue() { return m_Queue; }

  // Runs after the current dispatch round ends; used to destroy an object from its own callback.
  void Defer(std::function<void()> work);

  // Runs until Stop. One round: wait, dispatch ready descriptors, timers, messages, deferred work.
  void Run();
  // Runs one round, waiting at most timeoutMs; for tests.
  void RunOnce(int timeoutMs);
  // Any thread.
  void Stop();
  bool IsStopped() const { return m_Stopped; }

  // The reactor of the calling thread while it runs Run/RunOnce, else null.
  static CReactor* Current();

 private:
  struct SWatch;
  struct STimer;
  void Dispatch(int fd, uint32_t events);
  void DrainMessages();
  void RunDeferred();

  CFd m_Epoll;
  CFd m_SignalFd;
  CMessageQueue m_Queue;
  MessageHandler m_MessageHandler;
  SignalHandler m_SignalHandler;
  std::unordered_map<int, std::unique_ptr<SWatch>> m_Watches;
  std::map<int, std::unique_ptr<STimer>> m_Timers;  // by id
  std::unordered_map<int, int> m_TimerByFd;
  std::vector<std::function<void()>> m_Deferred;
  int m_NextTimerId = 1;
  std::atomic<bool> m_Stopped{false};
};
