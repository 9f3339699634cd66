// CAsyncSocket on top of the reactor, and the host name helpers. Every system call's errno is
// turned into the calling thread's Winsock error right after the call.
#include "platform/AsyncSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/Signals.h"
#include "platform/WinsockError.h"

namespace {

thread_local int t_LastError = 0;
// Callers offered to the owner in one readiness of a listener; the bound keeps a flood of callers
// from holding up every other socket's events.
constexpr int kAcceptsPerReadiness = 64;

bool CallerWaits(int listenFd) {
  pollfd probe{listenFd, POLLIN, 0};
  return ::poll(&probe, 1, 0) == 1 && (probe.revents & POLLIN) != 0;
}

bool FailWith(int wsaError) {
  CAsyncSocket::SetLastError(wsaError);
  return false;
}

bool FailFromErrno(int err) { return FailWith(platform::WsaErrorFromErrno(err)); }

// The same for the calls that answer with a count.
int SocketError(int wsaError) {
  CAsyncSocket::SetLastError(wsaError);
  return SOCKET_ERROR;
}

template <typename Call>
auto RetryOnEintr(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

bool MakeAddress(const std::string& address, unsigned port, sockaddr_in& out) {
  if (port > 65535) return false;
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<uint16_t>(port));
  if (address.empty()) {
    out.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

std::string DottedText(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

using NameCall = int (*)(int, sockaddr*, socklen_t*);

bool QueryName(NameCall call, int fd, std::string& address, unsigned& port) {
  sockaddr_in name{};
  socklen_t length = sizeof name;
  if (call(fd, reinterpret_cast<sockaddr*>(&name), &length) != 0) return FailFromErrno(errno);
  address = DottedText(name.sin_addr);
  port = ntohs(name.sin_port);
  return true;
}

bool SetIntOption(int fd, int level, int option, int value) {
  if (::setsockopt(fd, level, option, &value, sizeof value) == 0) return true;
  return FailFromErrno(errno);
}

// The pending error of the socket (SO_ERROR), which reading also clears; an errno value.
int TakeSocketError(int fd) {
  int err = 0;
  socklen_t length = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0) return errno;
  return err;
}

enum class EPeek { Data, Nothing, Closed, Failed };

// Looks at the receive side without taking anything: data, nothing (yet), the peer's orderly
// close, or an error (in err).
EPeek Peek(int fd, int& err) {
  char byte;
  ssize_t n = RetryOnEintr([&] { return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT); });
  if (n > 0) return EPeek::Data;
  if (n == 0) return EPeek::Closed;
  err = errno;
  return err == EAGAIN || err == EWOULDBLOCK ? EPeek::Nothing : EPeek::Failed;
}

}  // namespace

CAsyncSocket::CAsyncSocket(CReactor& reactor) : m_Reactor(reactor) { platform::IgnoreBrokenPipes(); }

CAsyncSocket::~CAsyncSocket() { Close(); }

int CAsyncSocket::GetLastError() { return t_LastError; }

void CAsyncSocket::SetLastError(int wsaError) { t_LastError = wsaError; }

bool CAsyncSocket::Create(unsigned port, const std::string& address, long events) {
  if (IsOpen()) return FailWith(platform::WSAEINVAL);
  sockaddr_in local{};
  if (!MakeAddress(address, port, local)) return FailWith(platform::WSAEINVAL);
  CFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.IsValid()) return FailFromErrno(errno);
  if (!SetIntOption(fd.Get(), SOL_SOCKET, SO_REUSEADDR, 1)) return false;
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return FailFromErrno(errno);
  m_Fd = std::move(fd);
  m_State = EState::Created;
  m_Events = events;
  // A port chosen by the caller is the socket's name until it connects: asking the kernel again
  // would only repeat it.
  if (port != 0) m_LocalName = SName{DottedText(local.sin_addr), port};
  return true;
}

bool CAsyncSocket::Listen(int backlog) {
  if (!IsOpen()) return FailWith(platform::WSAENOTSOCK);
  if (m_State != EState::Created && m_State != EState::Listening) return FailWith(platform::WSAEISCONN);
  if (::listen(m_Fd.Get(), backlog) != 0) return FailFromErrno(errno);
  m_State = EState::Listening;
  m_ReadNotified = false;
  return UpdateWatch();
}

bool CAsyncSocket::Accept(CAsyncSocket& conn) {
  if (!IsOpen() || m_State != EState::Listening) return FailWith(platform::WSAEINVAL);
  if (conn.IsOpen()) return FailWith(platform::WSAEINVAL);
  // Any accept call re-enables the accept notification, whether or not a connection waited.
  m_ReadNotified = false;
  UpdateWatch();
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  int fd = RetryOnEintr([&] {
    length = sizeof peer;
    return ::accept4(m_Fd.Get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  });
  if (fd < 0) return FailFromErrno(errno);
  m_TookCaller = true;
  if (!conn.Adopt(fd, m_Events)) return false;
  // The peer's address came with the connection; an accepted socket also inherits the linger
  // setting of its listener.
  if (length == sizeof peer && peer.sin_family == AF_INET)
    conn.m_PeerName = SName{DottedText(peer.sin_addr), ntohs(peer.sin_port)};
  conn.m_LingerOn = m_LingerOn;
  return true;
}

bool CAsyncSocket::Connect(const std::string& address, unsigned port) {
  if (!IsOpen()) return FailWith(platform::WSAENOTSOCK);
  if (m_State == EState::Connected) return FailWith(platform::WSAEISCONN);
  if (m_State == EState::Connecting) return FailWith(platform::WSAEALREADY);
  if (m_State != EState::Created) return FailWith(platform::WSAEINVAL);
  sockaddr_in peer{};
  if (address.empty() || !MakeAddress(address, port, peer)) return FailWith(platform::WSAEINVAL);
  // Not retried on EINTR: the connection then goes on in the background, like EINPROGRESS.
  const int rc = ::connect(m_Fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  const int err = rc == 0 ? 0 : errno;
  if (rc != 0 && err != EINPROGRESS && err != EINTR) return FailFromErrno(err);
  // Even a connection made at once is reported through OnConnect, so an owner has one place that
  // learns of every connection's result.
  m_State = EState::Connecting;
  if (!UpdateWatch()) return false;
  if (rc == 0) return true;
  return FailWith(platform::WSAEWOULDBLOCK);
}

int CAsyncSocket::Send(const void* data, int len) {
  if (!IsOpen()) return SocketError(platform::WSAENOTSOCK);
  if (len < 0 || (data == nullptr && len > 0)) return SocketError(platform::WSAEFAULT);
  // MSG_NOSIGNAL: a send to a closed peer is an error value, never SIGPIPE.
  ssize_t n = RetryOnEintr([&] { return ::send(m_Fd.Get(), data, static_cast<size_t>(len), MSG_NOSIGNAL); });
  if (n < 0) return FailedSend(errno);
  return static_cast<int>(n);
}

int64_t CAsyncSocket::SendFile(int fileFd, int64_t* offset, int64_t count) {
  if (!IsOpen()) return SocketError(platform::WSAENOTSOCK);
  if (count < 0) return SocketError(platform::WSAEINVAL);
  off_t position = offset != nullptr ? static_cast<off_t>(*offset) : 0;
  off_t* where = offset != nullptr ? &position : nullptr;
  // sendfile has no MSG_NOSIGNAL: SIGPIPE is ignored for the whole process (IgnoreBrokenPipes).
  ssize_t n = RetryOnEintr([&] { return ::sendfile(m_Fd.Get(), fileFd, where, static_cast<size_t>(count)); });
  if (n < 0) return FailedSend(errno);
  if (offset != nullptr) *offset = position;
  return n;
}

int64_t CAsyncSocket::ReceiveToFile(int fileFd, int64_t maxBytes, int* fileErrno) {
  if (!IsOpen()) return SocketError(platform::WSAENOTSOCK);
  if (!m_PipeRead.IsValid()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return SocketError(platform::WsaErrorFromErrno(errno));
    m_PipeRead.Reset(ends[0]);
    m_PipeWrite.Reset(ends[1]);
    ::fcntl(m_PipeWrite.Get(), F_SETPIPE_SZ, 1 << 20);  // larger moves; the default still works
  }
  ssize_t in = RetryOnEintr([&] {
    return ::splice(m_Fd.Get(), nullptr, m_PipeWrite.Get(), nullptr, static_cast<size_t>(maxBytes),
                    SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
  });
  const int err = errno;
  // Like any receive call, this re-enables the receive notification.
  m_ReadNotified = false;
  UpdateWatch();
  if (in < 0) return SocketError(platform::WsaErrorFromErrno(err));
  for (ssize_t left = in; left > 0;) {
    ssize_t out = RetryOnEintr([&] {
      return ::splice(m_PipeRead.Get(), nullptr, fileFd, nullptr, static_cast<size_t>(left), SPLICE_F_MOVE);
    });
    if (out <= 0) {
      if (fileErrno) *fileErrno = out < 0 ? errno : EIO;
      // What stays in the pipe belongs to a transfer that is being abandoned.
      m_PipeRead.Reset();
      m_PipeWrite.Reset();
      return SOCKET_ERROR;
    }
    left -= out;
  }
  return in;
}

int CAsyncSocket::Receive(void* buf, int len) {
  if (!IsOpen()) return SocketError(platform::WSAENOTSOCK);
  if (len < 0 || (buf == nullptr && len > 0)) return SocketError(platform::WSAEFAULT);
  ssize_t n = RetryOnEintr([&] { return ::recv(m_Fd.Get(), buf, static_cast<size_t>(len), 0); });
  const int err = errno;
  // Any receive call re-enables the receive notification, even one that fails.
  m_ReadNotified = false;
  UpdateWatch();
  if (n < 0) return SocketError(platform::WsaErrorFromErrno(err));
  return static_cast<int>(n);
}

bool CAsyncSocket::AsyncSelect(long events) {
  if (!IsOpen()) return FailWith(platform::WSAENOTSOCK);
  m_Events = events;
  m_ReadNotified = false;
  return UpdateWatch();
}

bool CAsyncSocket::ShutDown(int how) {
  if (!IsOpen()) return FailWith(platform::WSAENOTSOCK);
  static constexpr int kHow[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
  if (how < 0 || how > 2) return FailWith(platform::WSAEINVAL);
  if (::shutdown(m_Fd.Get(), kHow[how]) != 0) return FailFromErrno(errno);
  if (how != 0) m_SendShut = true;
  if (how != 1) m_ReceiveShut = true;
  UpdateWatch();
  return true;
}

void CAsyncSocket::ShutDownAndClose() {
  if (IsOpen()) ::shutdown(m_Fd.Get(), SHUT_RDWR);
  Close();
}

void CAsyncSocket::Close() {
  // Forgotten before the descriptor is closed, so its number can be reused at once; the close
  // itself ends the kernel's registration (the socket is never shared).
  if (m_Watched) m_Reactor.ForgetClosing(m_Fd.Get());
  m_Fd.Reset();
  m_FirstSendPending = false;
  m_PipeRead.Reset();
  m_PipeWrite.Reset();
  m_State = EState::Closed;
  m_ReadNotified = false;
  m_WantSend = false;
  m_CloseReported = false;
  m_SendShut = false;
  m_ReceiveShut = false;
  m_Watched = false;
  m_Registered = SInterest{};
  m_LocalName.reset();
  m_PeerName.reset();
  m_LingerOn = false;
}

bool CAsyncSocket::GetPeerName(std::string& address, unsigned& port) const {
  if (m_PeerName && IsOpen()) {
    address = m_PeerName->m_Address;
    port = m_PeerName->m_Port;
    return true;
  }
  return QueryName(::getpeername, m_Fd.Get(), address, port);
}

bool CAsyncSocket::GetSockName(std::string& address, unsigned& port) const {
  bool bound = m_State == EState::Created || m_State == EState::Listening;
  if (m_LocalName && bound && IsOpen()) {
    address = m_LocalName->m_Address;
    port = m_LocalName->m_Port;
    return true;
  }
  return QueryName(::getsockname, m_Fd.Get(), address, port);
}

bool CAsyncSocket::SetSendBufferSize(int bytes) { return SetIntOption(m_Fd.Get(), SOL_SOCKET, SO_SNDBUF, bytes); }

bool CAsyncSocket::SetReceiveBufferSize(int bytes) {
  return SetIntOption(m_Fd.Get(), SOL_SOCKET, SO_RCVBUF, bytes);
}

bool CAsyncSocket::SetLinger(bool on, int seconds) {
  // Off is every socket's state until linger is turned on: setting it again changes nothing.
  if (!on && !m_LingerOn && IsOpen()) return true;
  struct linger value {};
  value.l_onoff = on ? 1 : 0;
  value.l_linger = seconds;
  if (::setsockopt(m_Fd.Get(), SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0) {
    m_LingerOn = on;
    return true;
  }
  SetLastError(platform::WsaErrorFromErrno(errno));
  return false;
}

bool CAsyncSocket::SetNoDelay(bool on) { return SetIntOption(m_Fd.Get(), IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

bool CAsyncSocket::SetOobInline(bool on) { return SetIntOption(m_Fd.Get(), SOL_SOCKET, SO_OOBINLINE, on ? 1 : 0); }

int CAsyncSocket::BytesAvailable() const {
  int available = 0;
  if (::ioctl(m_Fd.Get(), FIONREAD, &available) != 0) return SocketError(platform::WsaErrorFromErrno(errno));
  return available;
}

void CAsyncSocket::OnReady(bool readable, bool writable, bool hangup, bool error) {
  switch (m_State) {
    case EState::Listening:
      if (error) TakeSocketError(m_Fd.Get());  // ends the error readiness; nothing to report
      if (readable) NotifyAccept();
      return;
    case EState::Connecting:
      if (writable || hangup || error) FinishConnect(writable);
      return;
    case EState::Connected:
      break;
    default:
      UpdateWatch();
      return;
  }
  if (readable || hangup || error) NotifyReadSide(hangup, error);
  // The owner may have closed the socket in a callback above.
  if (writable && m_State == EState::Connected) NotifySendReady();
}

void CAsyncSocket::NotifyAccept() {
  if (m_ReadNotified) {
    UpdateWatch();  // the owner has not accepted since the last OnAccept: stop asking until it does
    return;
  }
  // Every caller that waits is offered in this round, not one per round of the loop: on a busy
  // host the loop runs seldom, and the kernel's queue would overflow meanwhile. The next offer
  // comes only when the owner took the last one and another caller still waits.
  for (int offered = 0; offered < kAcceptsPerReadiness; ++offered) {
    if ((m_Events & FD_ACCEPT) == 0 || m_State != EState::Listening) return;
    if (offered > 0 && (m_ReadNotified || !m_TookCaller || !CallerWaits(m_Fd.Get()))) return;
    m_ReadNotified = true;
    m_TookCaller = false;
    OnAccept(0);
  }
}

void CAsyncSocket::FinishConnect(bool writable) {
  const int err = TakeSocketError(m_Fd.Get());
  if (err != 0) {
    m_State = EState::ConnectFailed;
    UpdateWatch();
    if (m_Events & FD_CONNECT) OnConnect(platform::WsaErrorFromErrno(err));
    return;
  }
  m_State = EState::Connected;
  m_WantSend = true;
  UpdateWatch();
  if (m_Events & FD_CONNECT) OnConnect(0);
  if (writable && m_State == EState::Connected) NotifySendReady();
}

void CAsyncSocket::NotifyReadSide(bool hangup, bool error) {
  if (error) {
    // A reset (or another hard failure) is reported at once; reading SO_ERROR also ends the
    // level-style error readiness.
    const int err = TakeSocketError(m_Fd.Get());
    if (err != 0 && !m_CloseReported) {
      ReportClose(platform::WsaErrorFromErrno(err));
      return;
    }
  }
  if (m_CloseReported) return;
  if (m_ReadNotified && (m_Events & FD_READ)) {
    UpdateWatch();  // the owner has not read since the last OnReceive: stop asking until it does
    return;
  }
  if (!hangup && !error) {
    // Readable with neither a close nor an error: the data epoll saw is there. Only a close needs
    // the look below, to tell data still to read before it from the close itself.
    if (m_Events & FD_READ) {
      m_ReadNotified = true;
      OnReceive(0);
    }
    return;
  }
  int err = 0;
  switch (Peek(m_Fd.Get(), err)) {
    case EPeek::Data:
      if (m_Events & FD_READ) {
        m_ReadNotified = true;
        OnReceive(0);
      } else if (hangup) {
        ReportClose(0);  // nobody reads the rest: the close cannot wait for it
      }
      return;
    case EPeek::Nothing:
      return;  // the data was taken earlier in this round
    case EPeek::Closed:
      ReportClose(0);
      return;
    case EPeek::Failed:
      ReportClose(platform::WsaErrorFromErrno(err));
      return;
  }
}

void CAsyncSocket::NotifySendReady() {
  if (!m_WantSend || (m_Events & FD_WRITE) == 0) return;
  m_WantSend = false;
  UpdateWatch();
  OnSend(0);
}

void CAsyncSocket::ReportClose(int wsaError) {
  m_CloseReported = true;
  m_ReadNotified = false;
  UpdateWatch();
  if (m_Events & FD_CLOSE) OnClose(wsaError);
}

CAsyncSocket::SInterest CAsyncSocket::WantedInterest() const {
  SInterest want;
  switch (m_State) {
    case EState::Listening:
      want.m_Read = (m_Events & FD_ACCEPT) != 0 && !m_ReadNotified;
      break;
    case EState::Connecting:
      // Completion is needed to know the state, whatever the mask says.
      want.m_Write = true;
      break;
    case EState::Connected:
      // After our own receive shutdown the end of the data is ours, not a close by the peer; a
      // reset or a full hangup still arrives, since those are always reported.
      if (!m_CloseReported && !m_ReceiveShut) {
        const bool reading = (m_Events & FD_READ) != 0;
        // While an OnReceive waits for the owner to read, the close waits too: the data comes first.
        const bool waitingForOwner = reading && m_ReadNotified;
        want.m_Read = reading && !waitingForOwner;
        want.m_PeerClose = (m_Events & (FD_READ | FD_CLOSE)) != 0 && !waitingForOwner;
      }
      want.m_Write = m_WantSend && (m_Events & FD_WRITE) != 0 && !m_FirstSendPending;
      break;
    default:
      break;
  }
  return want;
}

bool CAsyncSocket::UpdateWatch() {
  if (!IsOpen()) return true;
  const SInterest want = WantedInterest();
  if (m_Watched ? want == m_Registered : !want.Any()) return true;
  if (!want.Any()) {
    // Unwatched rather than registered with nothing: a hung-up descriptor would still wake the
    // loop in every round.
    m_Reactor.Unwatch(m_Fd.Get());
    m_Watched = false;
    return true;
  }
  const bool ok = m_Watched ? m_Reactor.Modify(m_Fd.Get(), want.m_Read, want.m_Write, want.m_PeerClose)
                            : m_Reactor.Watch(m_Fd.Get(), this, want.m_Read, want.m_Write, want.m_PeerClose);
  if (!ok) return FailFromErrno(errno);
  m_Watched = true;
  m_Registered = want;
  return true;
}

bool CAsyncSocket::Adopt(int fd, long events) {
  m_Fd.Reset(fd);
  m_State = EState::Connected;
  m_Events = events;
  m_WantSend = true;
  // A connection just accepted can take data: its first OnSend comes at the end of this round
  // instead of after a wait for the kernel to say so.
  m_FirstSendPending = true;
  const uint64_t connection = ++m_Connection;
  std::weak_ptr<char> alive = m_LifeToken;
  if (UpdateWatch()) {
    m_Reactor.Defer([this, alive, connection] {
      if (!alive.expired() && connection == m_Connection) DeliverFirstSendReady();
    });
    return true;
  }
  const int wsaError = GetLastError();
  Close();
  return FailWith(wsaError);
}

void CAsyncSocket::DeliverFirstSendReady() {
  if (!m_FirstSendPending || m_State != EState::Connected) return;
  m_FirstSendPending = false;
  if (m_WantSend && (m_Events & FD_WRITE)) {
    NotifySendReady();
    return;
  }
  UpdateWatch();  // FD_WRITE not selected yet: the readiness waits for it, as any other would
}

int CAsyncSocket::FailedSend(int err) {
  if (err == EAGAIN || err == EWOULDBLOCK) {
    m_WantSend = true;
    UpdateWatch();
  }
  int wsaError = platform::WsaErrorFromErrno(err);
  // Linux says EPIPE for all three; Winsock tells them apart.
  if (err == EPIPE && m_SendShut) wsaError = platform::WSAESHUTDOWN;
  if (err == EPIPE && m_State != EState::Connected) wsaError = platform::WSAENOTCONN;
  return SocketError(wsaError);
}

namespace platform {

std::string LocalHostAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "127.0.0.1";
  std::string found = "127.0.0.1";
  for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
    if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0) continue;
    found = DottedText(reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr);
    break;
  }
  ::freeifaddrs(list);
  return found;
}

std::string LocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string ReverseLookup(const std::string& dottedAddress) {
  int ignored = 0;
  return ReverseLookup(dottedAddress, ignored);
}

std::string ReverseLookup(const std::string& dottedAddress, int& lookupError) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  lookupError = 11001;
  if (::inet_pton(AF_INET, dottedAddress.c_str(), &address.sin_addr) != 1) return {};
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD: no name is an empty answer, never the address echoed back as a "name".
  int result = ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
                             nullptr, 0, NI_NAMEREQD);
  switch (result) {
    case 0:
      lookupError = 0;
      return host;
    case EAI_AGAIN:
      lookupError = 11002;
      break;
    case EAI_FAIL:
      lookupError = 11003;
      break;
    case EAI_MEMORY:
      lookupError = 10055;
      break;
    case EAI_NODATA:
      lookupError = 11004;
      break;
    default:
      lookupError = 11001;
      break;
  }
  return {};
}

long RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? LONG_MAX : static_cast<long>(limit.rlim_cur);
}

}  // namespace platform
