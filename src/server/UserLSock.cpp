// The passive listener: one port, one accepted connection from the client, then it is gone.
#include "server/UserLSock.h"

#include <cstdlib>
#include <memory>

#include "host/Log.h"
#include "host/Options.h"
#include "platform/WinsockError.h"
#include "server/CntrSock.h"
#include "server/DataConnection.h"
#include "server/DataSock.h"
#include "server/Guarded.h"
#include "server/PassivePorts.h"
#include "server/ReplyExpander.h"

namespace {
// The backlog is 1 because a passive port expects exactly one connection, from the client.
constexpr int kPassiveBacklog = 1;
}  // namespace

// Each listener is counted into the live sockets here and counted off exactly once: either in
// Destroy, or in the destructor if Destroy never ran.
CUserLSock::CUserLSock(CReactor& reactor, CCntrSock& session) : CAsyncSocket(reactor), m_Session(session) {
  AdjustLiveSocketCount(+1);
}

CUserLSock::~CUserLSock() {
  if (!m_Destroyed) AdjustLiveSocketCount(-1);
}

void CUserLSock::Log(unsigned categories, const std::string& text) const { ::Log(categories, text); }

void CUserLSock::LogSocketError(unsigned categories, const std::string& text) const {
  if (CLog* log = TheLog()) log->LogSocketError(categories, text, GetLastError());
}

void CUserLSock::CloseNow() {
  // A listener has no connection to linger over or shut down: closing it is all there is.
  if (IsOpen()) Close();
}

// Repeated calls return at once. std::exchange clears m_DataSock before ListenerGone runs, so if
// that call leads back into DataSockGone, the pointer is already gone and Destroy returns on
// m_Destroyed. The session is told last, after the socket is closed and counted off.
void CUserLSock::Destroy() {
  if (m_Destroyed) return;
  m_Destroyed = true;
  if (CDataSock* data = std::exchange(m_DataSock, nullptr)) data->ListenerGone(*this);
  CloseNow();
  AdjustLiveSocketCount(-1);
  m_Session.ReleasePassiveListener(*this);
}

// The pointer is forgotten only if it is this listener's data socket. The listener is destroyed
// either way.
void CUserLSock::DataSockGone(const CDataSock& data) {
  if (m_DataSock == &data) m_DataSock = nullptr;
  Destroy();
}

std::string CUserLSock::PassiveAddressText() const {
  const std::string& firewall = Options().m_FirewallIp;
  std::string text = "127,0,0,1";
  if (std::atoi(firewall.c_str()) != 0)
    text = firewall;
  else if (std::atoi(m_Session.Peer().m_LocalAddress.c_str()) != 0)
    text = m_Session.Peer().m_LocalAddress;
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

// Every failure logs, sends 425 and destroys the listener before returning false. On success, the
// data socket awaits the accept before the 227 reply goes out, so a client that connects at once
// is expected.
bool CUserLSock::Prepere() {
  auto fail = [this](const char* text) {
    LogSocketError(LC_WARNING, text);
    m_Session.SendCtrlMsg(EXPAND_NORMAL, 425, "Can't open passive connection.");
    Destroy();
    return false;
  };
  switch (CreatePassivePort()) {
    case EPortResult::CreateFailed:
      return fail("CUserLSock::Prepere(): Create() failed.");
    case EPortResult::SelectFailed:
      return fail("CUserLSock::Prepere(): AsyncSelect() failed.");
    case EPortResult::ListenFailed:
      return fail("CUserLSock::Prepere(): Listen() failed.");
    case EPortResult::Listening:
      break;
  }
  std::string address;
  unsigned port = 0;
  if (!GetSockName(address, port)) return fail("CUserLSock::Prepere(): Listen() failed.");
  std::string text = PassiveAddressText();
  CDataSock& data = NewDataSock(m_Session);
  data.AwaitAcceptFrom(*this);
  m_DataSock = &data;
  m_Session.SendCtrlMsg(EXPAND_RAW, 227,
                        StringPrintf("Entering Passive Mode (%s,%u,%u)", text.c_str(), port >> 8, port & 0xFF));
  return true;
}

CUserLSock::EPortResult CUserLSock::CreatePassivePort() {
  // Each attempt takes the next port from the passive range, and only "address in use" is retried,
  // up to Attempts() tries. When Attempts() is 0, one try is still made. The error is saved across
  // Close, so the log reports the call that failed.
  const unsigned attempts = PassivePorts().Attempts();
  for (unsigned attempt = 0;; ++attempt) {
    EPortResult result = EPortResult::Listening;
    if (!Create(PassivePorts().Next(), "", FD_ACCEPT))
      result = EPortResult::CreateFailed;
    else if (!AsyncSelect(FD_ACCEPT))
      result = EPortResult::SelectFailed;
    else if (!Listen(kPassiveBacklog))
      result = EPortResult::ListenFailed;
    if (result == EPortResult::Listening) return result;
    int error = GetLastError();
    Close();
    SetLastError(error);
    if (error != platform::WSAEADDRINUSE || attempt + 1 >= attempts) return result;
  }
}

void CUserLSock::OnAccept(int errorCode) { FTP_GUARDED("CUserLSock::OnAccept(", _OnAccept(errorCode)); }

void CUserLSock::_OnAccept(int errorCode) {
  if (m_Destroyed) return;
  // An error notification or a missing data socket ends the listener. A refused stranger leaves it
  // listening.
  if (errorCode != 0) {
    LogSocketError(LC_WARNING, "CUserLSock::OnAccept(): Received error notification.");
  } else if (!m_DataSock) {
    Log(LC_ERROR, "CUserLSock::OnAccept(): Missing data socket.");
  } else if (!AcceptInto(*m_DataSock)) {
    return;  // a stranger was turned away; the client may still come
  }
  Destroy();
}

// Returns true when the listener is done, whether the accept failed or the connection was taken.
// Returns false only when a third host was turned away. A peer name that cannot be read counts as
// not coming from the client.
bool CUserLSock::AcceptInto(CDataSock& data) {
  if (!Accept(data)) {
    Log(LC_WARNING, "CUserLSock::OnAccept(): Accept() failed.");
    return true;
  }
  std::string peer;
  unsigned peerPort = 0;
  bool fromClient = data.GetPeerName(peer, peerPort) && peer == m_Session.Peer().m_RemoteAddress;
  if (!fromClient && !Options().m_AllowFxp) {
    // Only the client itself may use its passive port: no data theft or injection by third hosts.
    Log(LC_SECURITY, StringPrintf("CUserLSock::OnAccept(): Connection from %s is not from the client (%s). Closed "
                                  "unused.",
                                  peer.c_str(), m_Session.Peer().m_RemoteAddress.c_str()));
    data.Close();
    return false;
  }
  // The link is cut both ways here, so the Destroy that follows in _OnAccept calls no ListenerGone
  // on this data socket again.
  m_DataSock = nullptr;
  data.ListenerGone(*this);
  // When the file the transfer needs could not be opened, the accepted connection is closed and
  // destroyed at once. The caller then destroys the listener.
  if (data.OpenFailed()) {
    Log(LC_WARNING, "CUserLSock::OnAccept(): Deleting datasocket. (File open error).");
    data.CloseNow();
    data.Destroy();
    return true;
  }
  if (!data.AsyncSelect(FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE))
    Log(LC_WARNING, "CUserLSock::OnAccept(): AsyncSelect() failed.");
  return true;
}
