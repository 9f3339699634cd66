// Start-up order matters: the lock before anything is read, options before the log (which takes
// its file names from them), the log before anything that may fail, accounts before going online.
#include "host/ZarnMainThread.h"

#include <csignal>
#include <cstdio>

#include "host/ExceptionLogger.h"
#include "host/OdbcModule.h"
#include "host/Options.h"
#include "host/ProcessState.h"
#include "host/ServerFiles.h"
#include "platform/AsyncSocket.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/Host.h"

namespace {

// Set by the constructor and cleared by the destructor; Instance() returns null outside that span.
CZarnMainThread* g_Instance = nullptr;
// Counted in ActOncePerSecond calls that happen while online, so accounts are saved about once
// every 600 online seconds.
constexpr int kAccountSaveTicks = 600;

SLogSettings LogSettingsFrom(const COptions& options) {
  SLogSettings settings;
  settings.m_Debug = options.m_LkDebug != 0;
  settings.m_Errors = options.m_LkErrors != 0;
  settings.m_InOut = options.m_LkInOut != 0;
  settings.m_Security = options.m_LkSecurity != 0;
  settings.m_Warnings = options.m_LkWarnings != 0;
  settings.m_FileAccess = options.m_LkFileAccess != 0;
  settings.m_LogFile = options.m_LkLogFile;
  settings.m_CtrlDebugFile = options.m_LkDbLogFile;
  settings.m_DataDebugFile = options.m_LkDbDataLogFile;
  settings.m_TransferLogFile = options.m_WuFtpdLogFile;
  settings.m_ViewLines = options.m_LkLogLines;
  settings.m_EventSound = options.m_LogEventSound;
  return settings;
}

}  // namespace

CZarnMainThread::CZarnMainThread(DutiesFactory makeDuties) : m_MakeDuties(std::move(makeDuties)) {
  g_Instance = this;
}

// Duties go first. The log is unregistered before it closes, so TheLog() callers see no log rather
// than a closed one.
CZarnMainThread::~CZarnMainThread() {
  m_Duties.reset();
  if (m_Log) {
    SetTheLog(nullptr);
    m_Log->Close();
  }
  g_Instance = nullptr;
}

CZarnMainThread* CZarnMainThread::Instance() { return g_Instance; }

int CZarnMainThread::Run() {
  // Signals become messages for this thread; the mask must be set before any worker starts.
  platform::IgnoreBrokenPipe();
  m_Reactor.WatchSignals({SIGTERM, SIGINT, SIGUSR1, SIGUSR2}, [this](int signo) { OnSignal(signo); });
  m_Reactor.SetMessageHandler([this](SMessage& msg) { OnMessage(msg); });
  // Duties are made after the handlers are set and before InitInstance, which calls them.
  m_Duties = m_MakeDuties(m_Reactor);
  // A held lock leaves m_ExitCode at 0, so the process still exits with 1. A failed account load
  // sets 1 itself.
  if (!InitInstance()) return m_ExitCode ? m_ExitCode : 1;
  m_Reactor.Run();
  return m_ExitCode;
}

void CZarnMainThread::CreateLog() {
  // SetTheLog makes this the process-wide log that TheLog() returns, and CServerFiles reads log
  // patterns from it.
  m_Log = std::make_unique<CLog>(LogSettingsFrom(Options()));
  m_Log->SetMainThread(platform::CurrentThreadId());
  SetTheLog(m_Log.get());
}

bool CZarnMainThread::InitInstance() {
  // ".lock" is relative, so it resolves in the current working directory. That same folder is then
  // bound as the installation folder.
  if (!m_LockFile.Acquire(".lock")) {
    if (ProcessState().m_DesktopMode)
      std::fprintf(stderr,
                   "The server is already running. Install to a new directory with another port to run "
                   "multiple servers.\n");
    return false;
  }
  // The folder is the installation folder from here on: its own files are never served.
  CServerFiles::Instance().BindToWorkingDirectory();
  LoadAllOptions(Options());
  std::vector<std::string> driveProblems;
  // Drive problems are collected here and logged only after the log exists.
  CDriveTable::Instance().Load("VezOvazor.ini", &driveProblems);
  CreateLog();
  LogStartLine();
  for (const std::string& problem : driveProblems) Log(LC_ERROR, problem);
  platform::RaiseOpenFileLimit();
  if (!m_Duties->LoadAccounts()) {
    // Accounts that failed to load are not saved. Shutdown still releases the lock and stops the
    // reactor.
    Shutdown(false, false, false);
    m_ExitCode = 1;
    return false;
  }
  // Id 0 means the timer failed. Start-up goes on with only a warning.
  m_TimerId = m_Reactor.AddTimer(1000, [this] { OnTimer(); });
  if (m_TimerId == 0)
    Log(LC_WARNING, "CZarnMainThread::InitInstance(): Failed to start timer. Server might be unreliable.");
  // A value of 2 leaves the priority alone; any other value is requested, and a refusal only
  // warns.
  if (Options().m_ServerPriority != 2 && !platform::SetProcessPriorityClass(Options().m_ServerPriority))
    Logf(LC_WARNING, "CZarnMainThread::InitInstance(): Server Priority %d refused by the system.",
         Options().m_ServerPriority);
  m_Duties->StartWorkers();
  // The server goes online at start when the option says so, and always outside desktop mode.
  if (Options().m_GoOnline || !ProcessState().m_DesktopMode) m_Duties->GoOnline(Options().m_CkPort);
  OdbcModule().Load("RUDIZUre.so");
  m_Log->Flush();
  return true;
}

void CZarnMainThread::LogStartLine() {
  Logf(LC_SYSTEM, "%s %s %s. %s", PROGRAM_NAME, PROGRAM_VERSION, PROGRAM_COPYRIGHT,
       ProcessState().m_OsName.c_str());
}

void CZarnMainThread::OnTimer() { ZARN_GUARDED("TimerProc", nullptr, _OnTimer()); }

void CZarnMainThread::_OnTimer() {
  // A requested shutdown goes ahead only once GoOffline(false) succeeds. Otherwise it is retried
  // on every timer tick.
  if (ProcessState().m_ShutdownRequested && m_Duties->GoOffline(false)) {
    Shutdown(true, false, false);
    return;
  }
  uint32_t now = platform::GetTickCount();
  // When the tick count is below the base (after a wraparound), the base is reset and this tick is
  // skipped.
  if (now < m_LastTick) m_LastTick = now;
  // 999 rather than 1000 tolerates early firing: base 5000, now 5998 skips, and now 5999 or later
  // acts.
  if (now - m_LastTick < 999) return;
  m_LastTick = now;
  ActOncePerSecond();
}

void CZarnMainThread::ActOncePerSecond() {
  if (m_Duties->IsOnline()) {
    // The counter only advances while online and restarts after each save.
    if (++m_AccountSaveCount >= kAccountSaveTicks) {
      m_Duties->SaveAccounts();
      m_AccountSaveCount = 0;
    }
    m_Duties->OnlineTick();
  }
  // The log is flushed every second, online or not.
  if (m_Log) m_Log->Flush();
}

// Posted to the queue, so the handling runs on the main thread whichever thread posts.
void CZarnMainThread::PostConsoleMessage(int code, long lParam) {
  SMessage msg;
  msg.m_Id = WMU_MSG;
  msg.m_WParam = static_cast<uint64_t>(code);
  msg.m_LParam = lParam;
  m_Reactor.Queue().Post(std::move(msg));
}

void CZarnMainThread::OnSignal(int signo) {
  ZARN_GUARDED("CZarnMainThread::OnSignal", nullptr, _OnSignal(signo));
}

void CZarnMainThread::_OnSignal(int signo) {
  switch (signo) {
    case SIGTERM:
    case SIGINT:
      // lParam 1 makes the shutdown save accounts; see _OnMessage.
      PostConsoleMessage(PPT_SHUTDOWN, 1);
      break;
    case SIGUSR1:
      PostConsoleMessage(PPT_PAUSE, 0);
      break;
    case SIGUSR2:
      PostConsoleMessage(PPT_CONTINUE, 0);
      break;
    default:
      break;
  }
}

void CZarnMainThread::OnMessage(SMessage& msg) {
  ZARN_GUARDED("CZarnMainThread::OnMessage", nullptr, _OnMessage(msg));
}

void CZarnMainThread::_OnMessage(SMessage& msg) {
  // Every other id belongs to the workers and goes to the duties.
  if (msg.m_Id != WMU_MSG) {
    if (m_Duties) m_Duties->OnPostedMessage(msg);
    return;
  }
  switch (static_cast<int>(msg.m_WParam)) {
    case PPT_SHUTDOWN:
      // lParam 1 selects saving accounts. Console shutdowns always force going offline.
      Shutdown(msg.m_LParam == 1, true, false);
      break;
    case PPT_FAST_SHUTDOWN:
      Shutdown(msg.m_LParam == 1, true, true);
      break;
    case PPT_PAUSE:
      m_Duties->GoOffline(true);
      break;
    case PPT_CONTINUE:
      m_Duties->GoOnline(Options().m_CkPort);
      break;
    default:
      break;
  }
}

bool CZarnMainThread::Shutdown(bool saveAccounts, bool force, bool fast) {
  OdbcModule().Unload();
  // An online server that refuses to go offline keeps running, and the caller gets false.
  if (m_Duties->IsOnline() && !m_Duties->GoOffline(force)) return false;
  Log(LC_SYSTEM, "CZarnMainThread::Shutdown(): Server is shutting down.");
  SaveSystemOptions(Options());
  m_Duties->StopWorkers();
  if (saveAccounts) m_Duties->SaveAccounts();
  m_Duties->StopVirtualFileSystem(fast);
  if (m_TimerId) m_Reactor.RemoveTimer(m_TimerId);
  m_TimerId = 0;
  if (m_Log) {
    // Unregistered before closing, as in the destructor. The reset also keeps the destructor from
    // closing it again.
    SetTheLog(nullptr);
    m_Log->Close();
    m_Log.reset();
  }
  // A fast shutdown skips freeing accounts and lists and resetting options to defaults.
  if (!fast) {
    m_Duties->ReleaseAll();
    Options() = COptions();
  }
  m_LockFile.Release();
  // Stopping the reactor ends the loop in Run, which then returns m_ExitCode.
  m_Reactor.Stop();
  return true;
}
