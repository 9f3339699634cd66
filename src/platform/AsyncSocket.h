// A non-blocking TCP socket whose readiness arrives as virtual calls on the reactor's thread, with
// the semantics of the old asynchronous socket class: errors as Winsock numbers, an event mask that
// can be changed, send readiness once after connect/accept and then only after a send would block.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Fd.h"
#include "platform/Reactor.h"

// Event mask bits, with the old numbering.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

constexpr int SOCKET_ERROR = -1;

// Owns its descriptor. Reactor thread only. A derived object may delete itself from a callback
// only through CReactor::Defer.
class CAsyncSocket : public IReadyHandler {
 public:
  explicit CAsyncSocket(CReactor& reactor);
  ~CAsyncSocket() override;
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // Creates an IPv4 stream socket bound to address:port (null or empty address: any; port 0: any)
  // and selects the events. SO_REUSEADDR is set so a restarted server can bind at once.
  bool Create(unsigned port = 0, const std::string& address = "", long events = FD_ALL_EVENTS);
  bool Listen(int backlog = 128);
  // Takes one waiting connection into `conn` (which must not hold a socket yet); the accepted
  // socket inherits this socket's event mask and gets one send-ready notification.
  bool Accept(CAsyncSocket& conn);
  // Starts a connection; returns false with WSAEWOULDBLOCK while it is in progress, and OnConnect
  // reports the result.
  bool Connect(const std::string& address, unsigned port);
  // Returns the bytes taken or SOCKET_ERROR (WSAEWOULDBLOCK when the socket buffer is full).
  int Send(const void* data, int len);
  // Returns the bytes read, 0 when the peer has closed, or SOCKET_ERROR.
  int Receive(void* buf, int len);
  // Sends from a file descriptor at *offset, advancing it; same results as Send.
  int64_t SendFile(int fileFd, int64_t* offset, int64_t count);
  bool AsyncSelect(long events);
  bool ShutDown(int how = 1);  // 0 receive, 1 send, 2 both
  void Close();

  bool GetPeerName(std::string& address, unsigned& port) const;
  bool GetSockName(std::string& address, unsigned& port) const;
  bool SetSendBufferSize(int bytes);
  bool SetNoDelay(bool on);
  int BytesAvailable() const;

  int Handle() const { return m_Fd.Get(); }
  bool IsOpen() const { return m_Fd.IsValid(); }
  long EventMask() const { return m_Events; }

  // The error of the calling thread's last failed socket call, as a Winsock number.
  static int GetLastError();
  static void SetLastError(int wsaError);

 protected:
  virtual void OnAccept(int errorCode) { (void)errorCode; }
  virtual void OnReceive(int errorCode) { (void)errorCode; }
  virtual void OnSend(int errorCode) { (void)errorCode; }
  virtual void OnClose(int errorCode) { (void)errorCode; }
  virtual void OnConnect(int errorCode) { (void)errorCode; }
  CReactor& Reactor() { return m_Reactor; }

 private:
  void OnReady(bool readable, bool writable, bool hangup, bool error) override;
  void UpdateWatch();
  bool Adopt(int fd, bool connected);

  CReactor& m_Reactor;
  CFd m_Fd;
  long m_Events = 0;
  bool m_Listening = false;
  bool m_Connecting = false;
  bool m_WantSend = false;      // a send would have blocked, or a connection just came up
  bool m_CloseReported = false;
  bool m_Watched = false;
};

// Winsock-style numeric helpers.
namespace platform {
// Dotted IPv4 text of this host's first non-loopback address, or "127.0.0.1".
std::string LocalHostAddress();
std::string LocalHostName();
// Reverse look-up, blocking; for worker threads. Empty on failure.
std::string ReverseLookup(const std::string& dottedAddress);
// Largest number of descriptors this process may open, after raising the soft limit to the hard.
long RaiseOpenFileLimit();
}  // namespace platform
