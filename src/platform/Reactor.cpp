// The epoll loop behind CReactor. Each watched descriptor is registered under a generation
// number carried in the event itself, so an event that outlived its registration (unwatched or
// replaced earlier in the same round) is recognised and dropped. The reactor's own descriptors
// (signals, the message queue, the stop event) use generation 0. Timers are deadlines on the
// monotonic clock that bound the wait: a data connection's timer costs no system call.
#include "platform/Reactor.h"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

struct CReactor::SWatch {
  IReadyHandler* m_Handler;
  uint32_t m_Generation;
};

namespace {

thread_local CReactor* t_Current = nullptr;

constexpr int kMaxEventsPerRound = 128;

uint64_t Key(int fd, uint32_t generation) {
  return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(fd);
}
int FdOf(uint64_t key) { return static_cast<int>(key & 0xffffffffu); }
uint32_t GenerationOf(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

uint32_t EventBits(bool read, bool write, bool peerClose) {
  return (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u) | (peerClose ? EPOLLRDHUP : 0u);
}

// The monotonic clock in nanoseconds (read without entering the kernel).
int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Reads the 8-byte counter of an eventfd; false when it was not raised.
bool TakeCounter(int fd) {
  uint64_t count = 0;
  ssize_t n;
  do {
    n = ::read(fd, &count, sizeof count);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof count);
}

void RaiseCounter(int fd) {
  const uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(fd, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

// Makes Current() answer for the duration of one round; rounds of different reactors may nest.
class CCurrentScope {
 public:
  explicit CCurrentScope(CReactor* reactor) : m_Previous(std::exchange(t_Current, reactor)) {}
  ~CCurrentScope() { t_Current = m_Previous; }
  CCurrentScope(const CCurrentScope&) = delete;
  CCurrentScope& operator=(const CCurrentScope&) = delete;

 private:
  CReactor* m_Previous;
};

}  // namespace

CReactor::CReactor()
    : m_Epoll(::epoll_create1(EPOLL_CLOEXEC)), m_StopFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  AddInternal(m_StopFd.Get());
}

CReactor::~CReactor() {
  while (!m_Deferred.empty()) RunDeferred();
}

bool CReactor::Watch(int fd, IReadyHandler* handler, bool read, bool write, bool peerClose) {
  if (fd < 0 || handler == nullptr) {
    errno = EINVAL;
    return false;
  }
  const uint32_t generation = NextGeneration();
  epoll_event ev{};
  ev.events = EventBits(read, write, peerClose);
  ev.data.u64 = Key(fd, generation);
  auto it = m_Watches.find(fd);
  int op = it == m_Watches.end() ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
  int rc = ::epoll_ctl(m_Epoll.Get(), op, fd, &ev);
  // The descriptor was closed behind our back and its number reused: register the new one.
  if (rc != 0 && op == EPOLL_CTL_MOD && errno == ENOENT) rc = ::epoll_ctl(m_Epoll.Get(), EPOLL_CTL_ADD, fd, &ev);
  if (rc != 0) return false;
  if (it == m_Watches.end()) {
    m_Watches.emplace(fd, std::make_unique<SWatch>(SWatch{handler, generation}));
  } else {
    *it->second = SWatch{handler, generation};
  }
  return true;
}

bool CReactor::Modify(int fd, bool read, bool write, bool peerClose) {
  auto it = m_Watches.find(fd);
  if (it == m_Watches.end()) {
    errno = ENOENT;
    return false;
  }
  epoll_event ev{};
  ev.events = EventBits(read, write, peerClose);
  ev.data.u64 = Key(fd, it->second->m_Generation);
  return ::epoll_ctl(m_Epoll.Get(), EPOLL_CTL_MOD, fd, &ev) == 0;
}

void CReactor::Unwatch(int fd) {
  auto it = m_Watches.find(fd);
  if (it == m_Watches.end()) return;
  // Fails harmlessly when the descriptor is already closed; the kernel dropped it then.
  ::epoll_ctl(m_Epoll.Get(), EPOLL_CTL_DEL, fd, nullptr);
  m_Watches.erase(it);
}

void CReactor::ForgetClosing(int fd) { m_Watches.erase(fd); }

int CReactor::AddTimer(unsigned intervalMs, TimerCallback callback) {
  if (intervalMs == 0 || !callback) return 0;
  const int id = m_NextTimerId++;
  const int64_t intervalNs = static_cast<int64_t>(intervalMs) * 1000000;
  const int64_t due = NowNs() + intervalNs;
  m_Timers.emplace(id, STimer{intervalNs, due, std::move(callback)});
  m_TimerDue.emplace(due, id);
  return id;
}

void CReactor::RemoveTimer(int id) {
  auto it = m_Timers.find(id);
  if (it == m_Timers.end()) return;
  m_TimerDue.erase({it->second.m_DueNs, id});
  m_Timers.erase(it);
}

bool CReactor::WatchSignals(const std::vector<int>& signals, SignalHandler handler) {
  std::vector<int> all = m_Signals;
  all.insert(all.end(), signals.begin(), signals.end());
  sigset_t set;
  sigemptyset(&set);
  for (int signo : all) {
    if (sigaddset(&set, signo) != 0) return false;
  }
  // Blocked first: a signal arriving between the two calls then waits for the signalfd instead of
  // taking its default action.
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  const int fd = ::signalfd(m_SignalFd.IsValid() ? m_SignalFd.Get() : -1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) return false;
  if (!m_SignalFd.IsValid()) {
    m_SignalFd.Reset(fd);
    if (!AddInternal(fd)) {
      m_SignalFd.Reset();
      return false;
    }
  }
  m_Signals = std::move(all);
  m_SignalHandler = std::move(handler);
  return true;
}

void CReactor::SetMessageHandler(MessageHandler handler) {
  m_MessageHandler = std::move(handler);
  // The queue's descriptor stays readable while messages wait, so it is watched only while
  // someone takes them; otherwise every round would wake at once.
  const bool wanted = static_cast<bool>(m_MessageHandler);
  if (wanted && !m_QueueWatched) {
    m_QueueWatched = AddInternal(m_Queue.WakeFd());
  } else if (!wanted && m_QueueWatched) {
    RemoveInternal(m_Queue.WakeFd());
    m_QueueWatched = false;
  }
}

void CReactor::Defer(std::function<void()> work) { m_Deferred.push_back(std::move(work)); }

void CReactor::Run() {
  while (!m_Stopped) RunOnce(-1);
}

void CReactor::RunOnce(int timeoutMs) {
  CCurrentScope scope(this);
  epoll_event events[kMaxEventsPerRound];
  // Work deferred outside a round must not wait for the next event.
  const int waitMs = m_Deferred.empty() ? WaitMs(timeoutMs) : 0;
  int count = ::epoll_wait(m_Epoll.Get(), events, kMaxEventsPerRound, waitMs);
  if (count < 0) count = 0;  // EINTR: an empty round

  bool signalsReady = false;
  bool messagesReady = false;
  for (int i = 0; i < count; ++i) {
    const uint64_t key = events[i].data.u64;
    if (GenerationOf(key) != 0) {
      Dispatch(key, events[i].events);
      continue;
    }
    const int fd = FdOf(key);
    if (fd == m_StopFd.Get()) {
      TakeCounter(fd);
    } else if (fd == m_SignalFd.Get()) {
      signalsReady = true;
    } else if (fd == m_Queue.WakeFd()) {
      messagesReady = true;
    }
  }
  RunTimers();
  if (signalsReady) DrainSignals();
  if (messagesReady) DrainMessages();
  RunDeferred();
}

void CReactor::Stop() {
  m_Stopped = true;
  if (m_StopFd.IsValid()) RaiseCounter(m_StopFd.Get());
}

CReactor* CReactor::Current() { return t_Current; }

bool CReactor::AddInternal(int fd) {
  if (fd < 0) return false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = Key(fd, 0);
  return ::epoll_ctl(m_Epoll.Get(), EPOLL_CTL_ADD, fd, &ev) == 0;
}

void CReactor::RemoveInternal(int fd) { ::epoll_ctl(m_Epoll.Get(), EPOLL_CTL_DEL, fd, nullptr); }

uint32_t CReactor::NextGeneration() {
  if (++m_LastGeneration == 0) m_LastGeneration = 1;  // 0 marks the reactor's own descriptors
  return m_LastGeneration;
}

void CReactor::Dispatch(uint64_t key, uint32_t events) {
  auto it = m_Watches.find(FdOf(key));
  if (it == m_Watches.end() || it->second->m_Generation != GenerationOf(key)) return;
  it->second->m_Handler->OnReady((events & EPOLLIN) != 0, (events & EPOLLOUT) != 0,
                                 (events & (EPOLLHUP | EPOLLRDHUP)) != 0, (events & EPOLLERR) != 0);
}

// The wait of one round: the caller's, cut short by the earliest timer (rounded up, so the
// timer is due when the wait ends).
int CReactor::WaitMs(int timeoutMs) const {
  if (m_TimerDue.empty()) return timeoutMs;
  const int64_t untilNs = m_TimerDue.begin()->first - NowNs();
  const int64_t untilMs = untilNs <= 0 ? 0 : (untilNs + 999999) / 1000000;
  const int timerMs = static_cast<int>(std::min<int64_t>(untilMs, INT_MAX));
  return timeoutMs < 0 ? timerMs : std::min(timeoutMs, timerMs);
}

void CReactor::RunTimers() {
  const int64_t now = NowNs();
  // The timers due now, taken first: a callback may add or remove timers, its own included.
  std::vector<int> due;
  for (auto it = m_TimerDue.begin(); it != m_TimerDue.end() && it->first <= now; ++it) due.push_back(it->second);
  for (int id : due) {
    auto it = m_Timers.find(id);
    if (it == m_Timers.end()) continue;  // removed by an earlier callback of this round
    STimer& timer = it->second;
    m_TimerDue.erase({timer.m_DueNs, id});
    // Periods missed while the loop was busy are skipped, as a timerfd's overrun count would be.
    const int64_t missed = (now - timer.m_DueNs) / timer.m_IntervalNs;
    timer.m_DueNs += (missed + 1) * timer.m_IntervalNs;
    m_TimerDue.emplace(timer.m_DueNs, id);
    // A copy, because the callback may remove its own timer.
    TimerCallback callback = timer.m_Callback;
    callback();
  }
}

void CReactor::DrainSignals() {
  signalfd_siginfo info{};
  ssize_t n;
  for (;;) {
    n = ::read(m_SignalFd.Get(), &info, sizeof info);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof info)) return;
    SignalHandler handler = m_SignalHandler;
    if (handler) handler(static_cast<int>(info.ssi_signo));
  }
}

void CReactor::DrainMessages() {
  MessageHandler handler = m_MessageHandler;
  if (!handler) return;
  // Only the messages waiting now: a handler that posts to its own queue must not hold the loop.
  for (size_t waiting = m_Queue.Size(); waiting > 0; --waiting) {
    SMessage msg;
    if (!m_Queue.TryGet(msg)) return;
    handler(msg);
  }
}

void CReactor::RunDeferred() {
  // Work deferred by deferred work runs at the end of the next round.
  std::vector<std::function<void()>> work;
  work.swap(m_Deferred);
  for (auto& item : work) item();
}
