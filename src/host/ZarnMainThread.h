// The main server thread: start-up in its fixed order, the one-second timer, the console messages
// that take the server offline, online or down, and the ordered shutdown. Everything that changes
// lives on this thread; the subsystems plug their duties in through IServerDuties.
#pragma once
#include <functional>
#include <memory>

#include "host/Log.h"
#include "platform/LockFile.h"
#include "platform/Reactor.h"

constexpr unsigned WMU_MSG = 0x412;
constexpr int PPT_SHUTDOWN = 0;
constexpr int PPT_FAST_SHUTDOWN = 1;
constexpr int PPT_PAUSE = 2;
constexpr int PPT_CONTINUE = 3;

// What the subsystems do at the main thread's fixed points. Every call runs on the main thread.
class IServerDuties {
 public:
  virtual ~IServerDuties() = default;
  virtual bool LoadAccounts() { return true; }
  virtual bool SaveAccounts() { return true; }
  virtual void StartWorkers() {}            // a listing thread and the process monitor
  virtual void StopWorkers() {}
  virtual bool GoOnline(int port) { (void)port; return false; }
  virtual bool GoOffline(bool force) { (void)force; return true; }
  virtual bool IsOnline() const { return false; }
  virtual size_t UsersOnline() const { return 0; }
  virtual void OnlineTick() {}              // per-second duties while online
  // Posted messages of the workers (WM_LS_DONE, ...), every id but WMU_MSG.
  virtual void OnPostedMessage(SMessage& msg) { (void)msg; }
  virtual void StopVirtualFileSystem(bool fast) { (void)fast; }
  virtual void ReleaseAll() {}              // free accounts and global lists (not on a fast shutdown)
};

// Owns the reactor of the main thread, the lock file, the log and the duties.
class CZarnMainThread {
 public:
  using DutiesFactory = std::function<std::unique_ptr<IServerDuties>(CReactor&)>;
  explicit CZarnMainThread(DutiesFactory makeDuties);
  ~CZarnMainThread();

  // Start-up, the loop, shutdown; returns the process exit code.
  int Run();
  CReactor& Reactor() { return m_Reactor; }

  // Posts a console message to the main thread; any thread.
  void PostConsoleMessage(int code, long lParam);
  // shutdown(save-accounts, force, fast); false when going offline was refused.
  bool Shutdown(bool saveAccounts, bool force, bool fast);

  static CZarnMainThread* Instance();

 private:
  bool InitInstance();
  void OnTimer();
  void _OnTimer();
  void OnMessage(SMessage& msg);
  void _OnMessage(SMessage& msg);
  void OnSignal(int signo);
  void _OnSignal(int signo);
  void LogStartLine();
  void CreateLog();
  void ActOncePerSecond();

  CReactor m_Reactor;
  DutiesFactory m_MakeDuties;
  std::unique_ptr<IServerDuties> m_Duties;
  std::unique_ptr<CLog> m_Log;
  CLockFile m_LockFile;
  int m_TimerId = 0;
  uint32_t m_LastTick = 0;
  int m_AccountSaveCount = 0;
  int m_ExitCode = 0;
};
