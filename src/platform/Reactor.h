// The event loop of one thread: socket readiness, timers, posted messages, signals and deferred
// work. epoll lives in Reactor.cpp only. A reactor is used by the thread that runs it; only
// Queue().Post and Stop may be called from other threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Fd.h"
#include "platform/MessageQueue.h"

// Receives readiness of one descriptor. Owned elsewhere; unwatched before it dies.
class IReadyHandler {
 public:
  virtual ~IReadyHandler() = default;
  // hangup: the peer has closed (its side or both); error: an error is pending on the descriptor.
  // Hangup and error are reported whatever was asked for.
  virtual void OnReady(bool readable, bool writable, bool hangup, bool error) = 0;
};

class CReactor {
 public:
  using TimerCallback = std::function<void()>;
  using MessageHandler = std::function<void(SMessage&)>;
  using SignalHandler = std::function<void(int signo)>;

  CReactor();
  // Runs work still deferred, so objects handed to Defer are not leaked.
  ~CReactor();
  CReactor(const CReactor&) = delete;
  CReactor& operator=(const CReactor&) = delete;

  // Level-style readiness for read, write when asked; peerClose asks for the peer's close even
  // when not reading. Watching a watched descriptor again replaces its handler. A handler
  // unwatched (or replaced) during a dispatch round gets no further callbacks in that round.
  // False with errno set when the descriptor cannot be watched.
  bool Watch(int fd, IReadyHandler* handler, bool read, bool write, bool peerClose = false);
  bool Modify(int fd, bool read, bool write, bool peerClose = false);
  void Unwatch(int fd);
  // For a descriptor about to be closed that nothing else holds: its registration ends with the
  // close, so only the reactor's own record goes. An event that outlived it is dropped by its
  // generation, like any other stale event.
  void ForgetClosing(int fd);

  // Periodic timer; returns an id > 0, or 0 for an interval of 0. Timers cost no descriptor and no
  // system call: the loop's wait ends at the earliest one due. A callback may remove its own timer;
  // a timer that fell behind fires once, not once per missed period.
  int AddTimer(unsigned intervalMs, TimerCallback callback);
  void RemoveTimer(int id);

  // Blocks the signals in the calling thread (call before other threads start, so they inherit
  // the mask) and delivers them through a signalfd to the handler. A second call adds signals
  // and replaces the handler.
  bool WatchSignals(const std::vector<int>& signals, SignalHandler handler);

  // Messages posted to Queue() are handed to the handler on this thread, oldest first. Without a
  // handler, messages stay in the queue.
  void SetMessageHandler(MessageHandler handler);
  CMessageQueue& Queue() { return m_Queue; }

  // Runs after the current dispatch round ends; used to destroy an object from its own callback.
  void Defer(std::function<void()> work);

  // Runs until Stop. One round: wait, dispatch ready descriptors, timers, signals, messages,
  // deferred work. Stop is lasting: once stopped, Run returns at once.
  void Run();
  // Runs one round, waiting at most timeoutMs (negative: until something happens); for tests.
  void RunOnce(int timeoutMs);
  // Any thread.
  void Stop();
  bool IsStopped() const { return m_Stopped; }

  // The reactor of the calling thread while it runs Run/RunOnce, else null.
  static CReactor* Current();

 private:
  struct SWatch;
  struct STimer {
    int64_t m_IntervalNs;
    int64_t m_DueNs;
    TimerCallback m_Callback;
  };
  bool AddInternal(int fd);
  void RemoveInternal(int fd);
  uint32_t NextGeneration();
  void Dispatch(uint64_t key, uint32_t events);
  int WaitMs(int timeoutMs) const;
  void RunTimers();
  void DrainSignals();
  void DrainMessages();
  void RunDeferred();

  CFd m_Epoll;
  CFd m_StopFd;  // an eventfd that Stop raises to wake the wait
  CFd m_SignalFd;
  std::vector<int> m_Signals;
  CMessageQueue m_Queue;
  bool m_QueueWatched = false;
  MessageHandler m_MessageHandler;
  SignalHandler m_SignalHandler;
  std::unordered_map<int, std::unique_ptr<SWatch>> m_Watches;
  std::map<int, STimer> m_Timers;               // by id
  std::set<std::pair<int64_t, int>> m_TimerDue;  // (due time in ns, id), earliest first
  std::vector<std::function<void()>> m_Deferred;
  uint32_t m_LastGeneration = 0;
  int m_NextTimerId = 1;
  std::atomic<bool> m_Stopped{false};
};
