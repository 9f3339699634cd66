// Going on and off line, the accept path with its screening and greeting, and session destruction
// in its fixed order. A session is destroyed at once (it leaves the list, its counts and its
// socket), but the object itself outlives the event being handled, since that event may be its own.
#include "server/FtpServer.h"

#include <climits>

#include "host/Log.h"
#include "host/Options.h"
#include "host/ProcessState.h"
#include "platform/AsyncSocket.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/WinsockError.h"
#include "server/CntrSock.h"
#include "server/DataConnection.h"
#include "server/DelayedReplies.h"
#include "server/Guarded.h"
#include "server/LoginCommands.h"
#include "server/LSock.h"
#include "server/NameLookup.h"
#include "server/PassivePorts.h"
#include "server/PasswordWorker.h"

namespace {

CFtpServer* g_Instance = nullptr;
// Deep enough that a burst of callers queues in the kernel instead of being refused.
constexpr int kListenBacklog = 128;

}  // namespace

CFtpServer::CFtpServer(CReactor& reactor)
    : m_Reactor(reactor), m_DelayedReplies(std::make_unique<CDelayedReplies>(reactor, *this)) {
  g_Instance = this;
}

CFtpServer::~CFtpServer() {
  m_Sessions.clear();
  m_Listener.reset();
  m_NameLookup.reset();
  m_PasswordWorker.reset();
  m_DelayedReplies.reset();
  if (g_Instance == this) g_Instance = nullptr;
}

CFtpServer* CFtpServer::Instance() { return g_Instance; }

bool CFtpServer::GoOnline(int port) {
  if (m_Online) {
    Log(LC_SYSTEM, "You are already online.");
    return false;
  }
  m_Status = "INITIALIZING";
  m_Listener = std::make_unique<CLSock>(m_Reactor, *this);
  Logf(LC_SYSTEM, "GoOnline(): Going online on port %d.", port);
  PassivePorts().Configure(Options().m_PasvPortRange, static_cast<unsigned>(port));
  auto fail = [this] {
    m_Status = "ERROR";
    m_Listener.reset();
    return false;
  };
  if (!m_Listener->Create(static_cast<unsigned>(port), Options().m_VirtualIp, FD_ACCEPT)) {
    int error = CAsyncSocket::GetLastError();
    if (error == platform::WSAEADDRINUSE)
      Log(LC_ERROR, "Some other service is already using the specified port.");
    else if (CLog* log = TheLog())
      log->LogSocketError(LC_ERROR, StringPrintf("GoOnline(): Create(%d) failed.", port), error);
    return fail();
  }
  if (!m_Listener->AsyncSelect(FD_ACCEPT)) {
    Log(LC_ERROR, "GoOnline(): AsyncSelect(FD_ACCEPT) failed");
    return fail();
  }
  if (!m_Listener->Listen(kListenBacklog)) {
    Log(LC_ERROR, "GoOnline(): Listen() failed.");
    return fail();
  }
  long maxSockets = platform::RaiseOpenFileLimit();
  m_SocketUserLimit = static_cast<int>(std::min<long>(maxSockets / 2 - 2, INT_MAX));
  DetermineServerAddress();
  if (!platform::WriteFileAtomically(".\\CurrentIPNumber.txt", m_ServerAddress))
    Log(LC_WARNING, "GoOnline(): Unable to write .\\CurrentIPNumber.txt");
  m_Online = true;
  m_Status = "ONLINE";
  return true;
}

void CFtpServer::DetermineServerAddress() {
  const std::string& virtualIp = Options().m_VirtualIp;
  if (!virtualIp.empty()) {
    m_AddressText = "VD: " + virtualIp;
    return;
  }
  m_AddressText = "localhost";
  std::string address = platform::LocalHostAddress();
  if (address.empty()) return;
  m_ServerAddress = address;
  m_AddressText = address;
}

bool CFtpServer::GoOffline(bool force) {
  if (!m_Online) return true;
  ProcessState().m_ShutdownRequested = false;
  if (!force && Options().m_AcknowledgeShutdown && m_UsersOnline > 0) {
    // Nobody can answer the question here, so it takes its default answer: No.
    Log(LC_SYSTEM, "There are user(s) online. Do you want to shutdown anyway?");
    return false;
  }
  Log(LC_SYSTEM, "Going offline. Any connections will be closed.");
  while (!m_Sessions.empty())
    m_Sessions.begin()->second->CloseWithReply(421, "Server is going offline. Control connection closed.");
  m_Listener.reset();
  m_ListenerPaused = false;
  m_Status = "OFFLINE";
  m_Online = false;
  return true;
}

void CFtpServer::OnTimerTick() {
  // Session supervision (idle limits, stalled transfers) adds its per-second work here.
  // The delayed replies have their own timer; this runs them should no timer have been made.
  m_DelayedReplies->RunDue();
  ExpirePreLoginSessions(std::time(nullptr));
  if (uint64_t refused = m_RefusedLog.TakeDue(platform::GetTickCount64())) LogRefusedCallers(refused);
  ResumeListener();
}

void CFtpServer::ExpirePreLoginSessions(std::time_t now) {
  for (uint32_t handle : m_PreLogin.ConnectedBefore(now - PRELOGIN_LIMIT_SECONDS)) {
    CCntrSock* session = FindSession(handle);
    if (!session) {
      m_PreLogin.Remove(handle);
      continue;
    }
    session->SendCtrlMsg(EXPAND_NORMAL, 421, "Login idletime limit of 5 minutes expired. Goodbye.");
    session->Log(LC_LOGIN, "Idle time expired. Logging user off.");
    session->Destroy();
  }
}

CCntrSock* CFtpServer::FindSession(uint32_t userHandle) const {
  auto it = m_Sessions.find(userHandle);
  return it == m_Sessions.end() ? nullptr : it->second.get();
}

void CFtpServer::CountUser(CCntrSock& session) {
  if (session.TakeUserCount()) ++m_UsersOnline;
}

void CFtpServer::EndPreLogin(CCntrSock& session) { m_PreLogin.Remove(session.UserHandle()); }

void CFtpServer::CountAnonymous(CCntrSock& session) {
  if (session.TakeAnonymousCount()) ++m_AnonUsersOnline;
}

void CFtpServer::OnAccept() {
  uint32_t userHandle = ++m_LastUserHandle;
  auto owned = std::make_unique<CCntrSock>(m_Reactor, *this, userHandle);
  CCntrSock& session = *owned;
  if (!m_Listener || !m_Listener->Accept(session)) {
    int error = CAsyncSocket::GetLastError();
    if (error == platform::WSAEMFILE || error == platform::WSAENOBUFS) {
      // Nothing has seen this session yet: it goes, and its handle with it.
      --m_LastUserHandle;
      RefuseForLackOfResources(error);
      return;
    }
    m_Sessions.emplace(userHandle, std::move(owned));
    session.LogSocketError(LC_ERROR, "OnAccept(): Accept() failed.", error);
    DestroySession(session);
    return;
  }
  m_Sessions.emplace(userHandle, std::move(owned));
  if (!Options().m_LoginSound.empty()) platform::PlaySoundAsync(Options().m_LoginSound);
  if (!session.AsyncSelect(FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE)) {
    session.LogSocketError(LC_ERROR, "OnAccept(): AsyncSelect() failed.", CAsyncSocket::GetLastError());
    DestroySession(session);
    return;
  }
  // Replies are whole lines already; without this a 226 waits behind the unacknowledged 150 for the
  // client's delayed acknowledgement, some 40 ms per transfer.
  session.SetNoDelay(true);
  // Clients send ABOR behind a Telnet synch whose data mark is urgent data; read inline, those
  // bytes stay in the line, where the command table knows the Telnet forms of ABOR.
  session.SetOobInline(true);
  std::string address;
  unsigned port = 0;
  if (session.GetSockName(address, port)) {
    session.SetLocalAddress(address);
    session.Log(LC_DEBUG, "Connected to Local IP: " + address);
  } else {
    session.Log(LC_ERROR, "OnAccept: GetSockName() failed.");
  }
  if (session.GetPeerName(address, port)) session.SetRemoteAddress(address);

  if (m_Screen && !m_Screen->CheckHammer(session.Peer().m_RemoteAddress)) {
    session.Log(LC_SECURITY, "Hammer protection. Access denied.");
    session.SetLinger(true, 0);
    DestroySession(session);
    return;
  }
  if (m_Screen && m_Screen->IsIpBanned(session.Peer().m_RemoteAddress)) {
    session.Log(LC_SECURITY, "IP Address is defined as ABSOLUTE DENY. Access denied.");
    session.SetLinger(true, 0);
    DestroySession(session);
    return;
  }
  if (!AdmitsConnection(session)) return;
  if (Options().m_ReverseDnsLookup) StartNameLookup(session);
  session.SendCtrlMsg(EXPAND_NORMAL, 220,
                      "[$systemname] [$programname] [$programversion] Ready\n[sysmsg0.txt]Please enter your user name.");
}

bool CFtpServer::AdmitsConnection(CCntrSock& session) {
  constexpr const char* kNoMoreUsers = "No more users allowed.[sysmsg6.txt]\nControl connection closed.";
  // Every session holds a descriptor, and its transfers need more: past this limit the server
  // would run out of descriptors for the users it has.
  if (m_SocketUserLimit > 0 && m_Sessions.size() > static_cast<size_t>(m_SocketUserLimit)) {
    RefuseConnection(session, StringPrintf("Socket limit of %d users reached. Access denied.", m_SocketUserLimit),
                     kNoMoreUsers);
    return false;
  }
  // Connections that have not logged in take at most half the places, so that a flood of them
  // from many addresses still leaves room for the users.
  size_t preLoginCap = m_SocketUserLimit > 0 ? static_cast<size_t>(m_SocketUserLimit) / 2 : 0;
  if (preLoginCap > 0 && m_PreLogin.Count() >= preLoginCap) {
    RefuseConnection(session, StringPrintf("Prelogin limit of %zu connections reached. Access denied.", preLoginCap),
                     kNoMoreUsers);
    return false;
  }
  int perIp = Options().m_MaxPreloginPerIp;
  if (perIp > 0 && m_PreLogin.CountFrom(session.Peer().m_RemoteAddress) >= perIp) {
    RefuseConnection(session, StringPrintf("Prelogin limit of %d connections per IP reached. Access denied.", perIp),
                     "No more users allowed on your IP.[sysmsg6.txt]\nControl connection closed.");
    return false;
  }
  m_PreLogin.Add(session.UserHandle(), session.Peer().m_RemoteAddress, std::time(nullptr));
  return true;
}

void CFtpServer::RefuseConnection(CCntrSock& session, const std::string& logText, const char* reply) {
  session.Log(LC_SECURITY, logText);
  // A connection just accepted takes a short reply at once; without this the reply would wait for
  // the first send-ready event and be lost with the session.
  session.AssumeClearToSend();
  session.CloseWithReply(421, reply);
}

// The caller that waits cannot be accepted, and the listener would report it again at once, round
// after round, with a log line each time. At the descriptor limit the spare descriptor makes room
// to take the caller and close it with a reply; one line a second counts the callers refused.
// When that fails too, or memory is short, the listener rests until the next timer tick.
void CFtpServer::RefuseForLackOfResources(int wsaError) {
  if (wsaError != platform::WSAEMFILE || !m_Spare.IsHeld()) {
    PauseListener(wsaError);
    return;
  }
  m_Spare.Release();
  CAsyncSocket caller(m_Reactor);
  bool accepted = m_Listener->Accept(caller);
  int error = CAsyncSocket::GetLastError();
  if (accepted) {
    static constexpr char kReply[] = "421 Server is out of resources. Control connection closed.\r\n";
    caller.Send(kReply, sizeof kReply - 1);
    caller.Close();
  }
  m_Spare.Take();
  if (!accepted) {
    if (error != platform::WSAEWOULDBLOCK) PauseListener(error);
    return;
  }
  uint64_t heldBack = 0;
  if (m_RefusedLog.Admit(platform::GetTickCount64(), heldBack)) LogRefusedCallers(heldBack + 1);
}

void CFtpServer::LogRefusedCallers(uint64_t count) {
  if (CLog* log = TheLog())
    log->LogSocketError(LC_ERROR,
                        StringPrintf("OnAccept(): Accept() failed, %llu connections refused",
                                     static_cast<unsigned long long>(count)),
                        platform::WSAEMFILE);
}

void CFtpServer::PauseListener(int wsaError) {
  if (m_ListenerPaused || !m_Listener) return;
  if (CLog* log = TheLog())
    log->LogSocketError(LC_ERROR, "OnAccept(): Accept() failed, accepting again in a second", wsaError);
  m_Listener->AsyncSelect(0);
  m_ListenerPaused = true;
}

void CFtpServer::ResumeListener() {
  if (!m_ListenerPaused || !m_Listener) return;
  m_Spare.Take();
  m_Listener->AsyncSelect(FD_ACCEPT);
  m_ListenerPaused = false;
}

void CFtpServer::DestroySession(CCntrSock& session) {
  if (session.IsGone()) return;
  if (session.LookupRequest() != 0) {
    if (m_NameLookup) m_NameLookup->Cancel(session.LookupRequest());
    session.SetLookupRequest(0);
  }
  if (session.Binding().m_PasswordCheck != 0) {
    if (m_PasswordWorker) m_PasswordWorker->Cancel(session.Binding().m_PasswordCheck);
    session.Binding().m_PasswordCheck = 0;
  }
  DestroyPassiveListener(session);
  session.SetState(SS_QUITTING);
  m_PreLogin.Remove(session.UserHandle());
  SHeldCounts counts = session.ReleaseCounts();
  if (counts.m_User) --m_UsersOnline;
  if (counts.m_Anonymous) --m_AnonUsersOnline;
  session.Log(LC_LOGIN, "User from " + session.Peer().m_RemoteAddress + " logged out");
  DestroyDataSockets(session);
  auto it = m_Sessions.find(session.UserHandle());
  std::shared_ptr<CCntrSock> dying(it->second.release());
  m_Sessions.erase(it);
  session.Retire();
  m_Reactor.Defer([dying] {});
}

void CFtpServer::StartNameLookup(CCntrSock& session) {
  if (!m_NameLookup)
    m_NameLookup = std::make_unique<CNameLookup>(
        m_Reactor, [this](uint32_t requestId, uint32_t userHandle, const std::string& name, int error) {
          OnNameLookupDone(requestId, userHandle, name, error);
        });
  session.SetLookupRequest(m_NameLookup->Start(session.UserHandle(), session.Peer().m_RemoteAddress));
}

void CFtpServer::OnNameLookupDone(uint32_t requestId, uint32_t userHandle, const std::string& name, int error) {
  FTP_GUARDED("CCntrSock::DNSlookupCallback", _OnNameLookupDone(requestId, userHandle, name, error));
}

void CFtpServer::_OnNameLookupDone(uint32_t requestId, uint32_t userHandle, const std::string& name, int error) {
  CCntrSock* session = FindSession(userHandle);
  if (!session || session->LookupRequest() != requestId) return;
  session->SetLookupRequest(0);
  if (error == 0) {
    session->SetHostName(name);
    session->Log(LC_SECURITY, "IP name resolved to " + name);
    return;
  }
  session->Log(LC_DEBUG, StringPrintf("DNSlookupCallback(): Error %d (%s) received.", error, LookupErrorName(error)));
  session->SetHostName("");
}

CPasswordWorker& CFtpServer::PasswordWorker() {
  if (!m_PasswordWorker)
    m_PasswordWorker = std::make_unique<CPasswordWorker>(
        m_Reactor, [this](uint32_t requestId, uint32_t userHandle, bool matches) {
          OnPasswordChecked(requestId, userHandle, matches);
        });
  return *m_PasswordWorker;
}

void CFtpServer::OnPasswordChecked(uint32_t requestId, uint32_t userHandle, bool matches) {
  FTP_GUARDED("CFtpServer::OnPasswordChecked", _OnPasswordChecked(requestId, userHandle, matches));
}

void CFtpServer::_OnPasswordChecked(uint32_t requestId, uint32_t userHandle, bool matches) {
  CCntrSock* session = FindSession(userHandle);
  if (!session || session->IsGone() || session->Binding().m_PasswordCheck != requestId) return;
  session->Binding().m_PasswordCheck = 0;
  ContinuePass(*session, matches);
}
