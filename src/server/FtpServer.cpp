// Going on and off line, the accept path with its screening and greeting, and session destruction
// in its fixed order. A session is destroyed at once (it leaves the list, its counts and its
// socket), but the object itself outlives the event being handled, since that event may be its own.
#include "server/FtpServer.h"

#include <climits>

#include "host/Log.h"
#include "host/Options.h"
#include "host/ProcessState.h"
#include "platform/AsyncSocket.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/WinsockError.h"
#include "server/CntrSock.h"
#include "server/DataConnection.h"
#include "server/Guarded.h"
#include "server/LSock.h"
#include "server/NameLookup.h"

namespace {

CFtpServer* g_Instance = nullptr;
// Deep enough that a burst of callers queues in the kernel instead of being refused.
constexpr int kListenBacklog = 128;

}  // namespace

CFtpServer::CFtpServer(CReactor& reactor) : m_Reactor(reactor) { g_Instance = this; }

CFtpServer::~CFtpServer() {
  m_Sessions.clear();
  m_Listener.reset();
  m_NameLookup.reset();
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
  m_Status = "OFFLINE";
  m_Online = false;
  return true;
}

void CFtpServer::OnTimerTick() {
  // Session supervision (idle limits, stalled transfers) adds its per-second work here.
}

CCntrSock* CFtpServer::FindSession(uint32_t userHandle) const {
  auto it = m_Sessions.find(userHandle);
  return it == m_Sessions.end() ? nullptr : it->second.get();
}

void CFtpServer::CountUser(CCntrSock& session) {
  if (session.m_Gone || session.m_Counted) return;
  ++m_UsersOnline;
  session.m_Counted = true;
}

void CFtpServer::CountAnonymous(CCntrSock& session) {
  if (session.m_Gone || session.m_CountedAnonymous) return;
  ++m_AnonUsersOnline;
  session.m_CountedAnonymous = true;
}

void CFtpServer::OnAccept() {
  uint32_t userHandle = ++m_LastUserHandle;
  auto owned = std::make_unique<CCntrSock>(m_Reactor, *this, userHandle);
  CCntrSock& session = *owned;
  m_Sessions.emplace(userHandle, std::move(owned));
  if (!Options().m_LoginSound.empty()) platform::PlaySoundAsync(Options().m_LoginSound);

  if (!m_Listener || !m_Listener->Accept(session)) {
    session.LogSocketError(LC_ERROR, "OnAccept(): Accept() failed.", CAsyncSocket::GetLastError());
    DestroySession(session);
    return;
  }
  if (!session.AsyncSelect(FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE)) {
    session.LogSocketError(LC_ERROR, "OnAccept(): AsyncSelect() failed.", CAsyncSocket::GetLastError());
    DestroySession(session);
    return;
  }
  // Replies are whole lines already; without this a 226 waits behind the unacknowledged 150 for the
  // client's delayed acknowledgement, some 40 ms per transfer.
  session.SetNoDelay(true);
  std::string address;
  unsigned port = 0;
  if (session.GetSockName(address, port)) {
    session.m_LocalAddress = address;
    session.Log(LC_DEBUG, "Connected to Local IP: " + address);
  } else {
    session.Log(LC_ERROR, "OnAccept: GetSockName() failed.");
  }
  if (session.GetPeerName(address, port)) session.m_RemoteAddress = address;

  if (m_Screen && !m_Screen->CheckHammer(session.m_RemoteAddress)) {
    session.Log(LC_SECURITY, "Hammer protection. Access denied.");
    session.SetLinger(true, 0);
    DestroySession(session);
    return;
  }
  if (m_Screen && m_Screen->IsIpBanned(session.m_RemoteAddress)) {
    session.Log(LC_SECURITY, "IP Address is defined as ABSOLUTE DENY. Access denied.");
    session.SetLinger(true, 0);
    DestroySession(session);
    return;
  }
  if (Options().m_ReverseDnsLookup) StartNameLookup(session);
  session.SendCtrlMsg(EXPAND_NORMAL, 220,
                      "[$systemname] [$programname] [$programversion] Ready\n[sysmsg0.txt]Please enter your user name.");
  CountUser(session);
}

void CFtpServer::DestroySession(CCntrSock& session) {
  if (session.m_Gone) return;
  if (session.m_LookupRequest != 0) {
    if (m_NameLookup) m_NameLookup->Cancel(session.m_LookupRequest);
    session.m_LookupRequest = 0;
  }
  DestroyPassiveListener(session);
  session.m_State = SS_QUITTING;
  if (session.m_Counted) --m_UsersOnline;
  if (session.m_CountedAnonymous) --m_AnonUsersOnline;
  session.m_Counted = false;
  session.m_CountedAnonymous = false;
  session.Log(LC_LOGIN, "User from " + session.m_RemoteAddress + " logged out");
  DestroyDataSockets(session);
  // From here on the session sends and receives nothing.
  session.m_Gone = true;
  auto it = m_Sessions.find(session.m_UserHandle);
  std::shared_ptr<CCntrSock> dying(it->second.release());
  m_Sessions.erase(it);
  session.m_Account.reset();
  session.m_PendingMessages.clear();
  session.m_Reply.clear();
  session.m_ReplyModes.clear();
  if (session.IsOpen()) {
    session.DiscardPendingInput();
    session.Close();
  }
  m_Reactor.Defer([dying] {});
}

void CFtpServer::StartNameLookup(CCntrSock& session) {
  if (!m_NameLookup)
    m_NameLookup = std::make_unique<CNameLookup>(
        m_Reactor, [this](uint32_t requestId, uint32_t userHandle, const std::string& name, int error) {
          OnNameLookupDone(requestId, userHandle, name, error);
        });
  session.m_LookupRequest = m_NameLookup->Start(session.m_UserHandle, session.m_RemoteAddress);
}

void CFtpServer::OnNameLookupDone(uint32_t requestId, uint32_t userHandle, const std::string& name, int error) {
  FTP_GUARDED("CCntrSock::DNSlookupCallback", _OnNameLookupDone(requestId, userHandle, name, error));
}

void CFtpServer::_OnNameLookupDone(uint32_t requestId, uint32_t userHandle, const std::string& name, int error) {
  CCntrSock* session = FindSession(userHandle);
  if (!session || session->m_LookupRequest != requestId) return;
  session->m_LookupRequest = 0;
  if (error == 0) {
    session->m_HostName = name;
    session->Log(LC_SECURITY, "IP name resolved to " + name);
    return;
  }
  session->Log(LC_DEBUG, StringPrintf("DNSlookupCallback(): Error %d (%s) received.", error, LookupErrorName(error)));
  session->m_HostName.clear();
}
