// PORT, PASV and the active connect. PORT and passive connections are held to the client's own
// address unless "Allow FXP" is on: a server that connects wherever it is told is a bounce relay.
#include "server/DataConnection.h"

#include <memory>

#include "host/Log.h"
#include "host/Options.h"
#include "platform/WinsockError.h"
#include "server/CntrSock.h"
#include "server/DataSock.h"
#include "server/ReplyExpander.h"
#include "server/UserLSock.h"

namespace {

// The local port that active connections bind to while m_SuspendPort20 is 0.
constexpr unsigned kActiveSourcePort = 20;
// PORT to any port below this is refused unless m_AllowFxp is on.
constexpr unsigned kFirstUnprivilegedPort = 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// False, with its log line, when the session holds as many data sockets as it may.
bool HasRoomForDataSocket(CCntrSock& session, const char* origin) {
  // With MAX_DATA_SOCKETS at 4, a fifth data socket is refused here.
  if (session.DataPath().HasRoom()) return true;
  session.Log(LC_WARNING, StringPrintf("%s: Limit of %zu data connections per session reached.", origin,
                                       CDataPath::MAX_DATA_SOCKETS));
  return false;
}

}  // namespace

// First rejects any byte that is not a digit or a comma, then reads six comma-separated numbers,
// each starting with a digit. The running value stops the parse as soon as it passes 255, so a
// long run of digits cannot overflow. "192,168,1,2,4,1" gives those six numbers, while
// "1,2,3,4,5,256" or an empty text fails.
bool ParsePortText(const std::string& text, int numbers[6]) {
  for (char c : text)
    if (!IsDigit(c) && c != ',') return false;
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != ',') return false;
      ++pos;
    }
    if (pos >= text.size() || !IsDigit(text[pos])) return false;
    long value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
      value = value * 10 + (text[pos++] - '0');
      if (value > 255) return false;
    }
    numbers[i] = static_cast<int>(value);
  }
  return true;
}

void OnPort(CCntrSock& session, const std::string& parameter) {
  int n[6];
  if (!ParsePortText(parameter, n)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 501, "Invalid argument.");
    return;
  }
  // The check below compares this text with the peer's address text.
  std::string address = StringPrintf("%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
  unsigned port = static_cast<unsigned>(n[4] * 256 + n[5]);
  // Refuse PORT to third hosts and to privileged ports: no bounce attacks.
  if (!Options().m_AllowFxp && (address != session.Peer().m_RemoteAddress || port < kFirstUnprivilegedPort)) {
    session.Log(LC_SECURITY, StringPrintf("PORT to %s port %u refused (not the client's address or a privileged "
                                          "port).",
                                          address.c_str(), port));
    session.SendCtrlMsg(EXPAND_NORMAL, 501, "Invalid argument.");
    return;
  }
  // The text is kept, not the numbers; OpenConnection parses it again from the data socket's copy.
  // The 200 reply goes out before the passive side is dropped. DropPendingPassiveSocket runs while
  // m_Passive still holds the old mode, because it acts only in passive mode.
  session.DataPath().m_PortText = parameter;
  session.SendCtrlMsg(EXPAND_NORMAL, 200, "Port command okay.");
  DropPendingPassiveSocket(session);
  DestroyPassiveListener(session);
  session.DataPath().m_Passive = false;
}

void OnPasv(CCntrSock& session, const std::string&) {
  // These drops run while m_Passive still holds the previous mode, so a pending passive socket
  // goes only when the session was already passive. Passive mode is set even when the 425 below
  // refuses the listener.
  DropPendingPassiveSocket(session);
  DestroyPassiveListener(session);
  session.DataPath().m_Passive = true;
  if (!HasRoomForDataSocket(session, "OnPasv()")) {
    session.SendCtrlMsg(EXPAND_NORMAL, 425, "Can't open passive connection.");
    return;
  }
  session.DataPath().SetListener(std::make_unique<CUserLSock>(session.SessionReactor(), session)).Prepere();
}

CDataSock& NewDataSock(CCntrSock& session) {
  CDataSock& data = session.DataPath().Add(std::make_unique<CDataSock>(session.SessionReactor(), session));
  data.Log(LC_DEBUG, "created");
  return data;
}

CDataSock* GetSockForXmit(CCntrSock& session) {
  if (!session.DataPath().m_Passive) {
    // Active mode makes a new socket for each transfer. Passive mode picks the newest waiting
    // passive socket, because the list is newest first. Either failure falls through to the 425.
    if (HasRoomForDataSocket(session, "GetSockForXmit()")) return &NewDataSock(session);
  } else {
    for (const auto& data : session.DataPath().Sockets())
      // One whose file could not be opened only waits to be closed; it carries no transfer.
      if (data->IsPassive() && !data->IsStarted() && !data->OpenFailed()) return data.get();
  }
  Log(LC_WARNING, "GetSockForXmit(): Unable to find/allocate data socket.");
  session.SendCtrlMsg(EXPAND_NORMAL, 425, "Can't open data connection.");
  return nullptr;
}

// Destroys at most one socket and then returns at once, so the loop never goes on after Destroy
// has ended in the session's ReleaseDataSock.
void DropPendingPassiveSocket(CCntrSock& session) {
  if (!session.DataPath().m_Passive) return;
  for (const auto& data : session.DataPath().Sockets()) {
    if (data->IsPassive() && !data->IsStarted()) {
      data->Destroy();
      return;
    }
  }
}

void DestroyPassiveListener(CCntrSock& session) {
  if (CUserLSock* listener = session.DataPath().Listener()) listener->Destroy();
}

// Ends only if each Destroy takes the front socket out of the list. The front is the newest, so
// sockets go newest first.
void DestroyDataSockets(CCntrSock& session) {
  while (!session.DataPath().Sockets().empty()) session.DataPath().Sockets().front()->Destroy();
}

bool OpenConnection(CDataSock& data) {
  std::string address;
  unsigned port = 0;
  int n[6];
  if (ParsePortText(data.PortText(), n)) {
    address = StringPrintf("%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
    port = static_cast<unsigned>(n[4] * 256 + n[5]);
  } else if (!data.Session().GetPeerName(address, port)) {
    // Without PORT, the default of RFC 959: the client's address and control port.
    address = data.Session().Peer().m_RemoteAddress;
  }
  data.Log(LC_DEBUG, StringPrintf("OpenConnection() to %s port= %ld", address.c_str(), static_cast<long>(port)));
  bool fromPort20 = Options().m_SuspendPort20 == 0;
  if (fromPort20) data.Log(LC_DEBUG, StringPrintf("BINDING to Local port %d", kActiveSourcePort));
  if (!data.Create(fromPort20 ? kActiveSourcePort : 0, "", FD_ALL_EVENTS)) {
    int error = CAsyncSocket::GetLastError();
    // Only refusals to bind port 20 get the Bind() message. Any other Create failure, and any
    // failure without port 20, is logged as a Socket() failure. Both paths return false.
    bool bindRefused = fromPort20 && (error == platform::WSAEACCES || error == platform::WSAEADDRINUSE ||
                                      error == platform::WSAEADDRNOTAVAIL);
    if (!bindRefused) {
      data.LogSocketError(LC_WARNING, "OpenConnection(): Socket() failed.", error);
      return false;
    }
    data.LogSocketError(LC_WARNING, "OpenConnection(): Bind() failed.", error);
    if (error == platform::WSAEACCES)
      Log(LC_ERROR, "OpenConnection(): Local port 20 needs root or the CAP_NET_BIND_SERVICE capability; grant it or "
                    "turn \"Suspend port20\" on.");
    return false;
  }
  if (!data.AsyncSelect(FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE)) {
    data.LogSocketError(LC_WARNING, "OpenConnection(): AsyncSelect() failed.");
    return false;
  }
  // A non-blocking connect still in progress reports WSAEWOULDBLOCK and counts as success; its
  // outcome arrives later in OnConnect.
  if (data.Connect(address, port) || CAsyncSocket::GetLastError() == platform::WSAEWOULDBLOCK) return true;
  data.LogSocketError(LC_ERROR, "OpenConnection(): Connect() failed.");
  return false;
}
