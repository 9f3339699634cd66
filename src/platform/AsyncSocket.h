// A non-blocking TCP socket whose readiness arrives as virtual calls on the reactor's thread:
// errors as Winsock numbers (the log texts are keyed on them), an event mask that can be changed,
// send readiness once after connect/accept and then only after a send would block, so an owner
// with nothing to send is never woken for it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Fd.h"
#include "platform/Reactor.h"

// Event mask bits for Create and AsyncSelect.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

constexpr int SOCKET_ERROR = -1;

// Owns its descriptor; borrows the reactor, which outlives it. Reactor thread only. A derived
// object may delete itself from a callback only through CReactor::Defer.
//
// Notifications, each only while its bit is selected:
// - OnAccept(0) while a connection waits; after one, the next comes once Accept has been called
//   (in the same round while the last Accept took a caller and another waits).
// - OnReceive(0) while data waits; after one, the next comes once Receive (or AsyncSelect) has
//   been called. An owner that reads in each OnReceive sees plain level-style readiness; one
//   that does not read is not called again and again.
// - OnSend(0) once when a connection comes up (connect or accept), then once after each Send or
//   SendFile that failed with WSAEWOULDBLOCK, when the socket can take data again. A send-ready
//   state that arrives while FD_WRITE is not selected is remembered until it is.
// - OnConnect(err) when a connect completes: 0, or the Winsock error (WSAECONNREFUSED, ...).
// - OnClose(err) once when the peer has closed: 0 for an orderly close, delivered only after
//   the data still waiting has been read (while FD_READ is selected); the Winsock error
//   (WSAECONNRESET, ...) at once for a reset. Sending stays possible after a half close.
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
  // Starts a connection to a dotted IPv4 address; returns false with WSAEWOULDBLOCK while it is
  // in progress, and OnConnect reports the result.
  bool Connect(const std::string& address, unsigned port);
  // Returns the bytes taken or SOCKET_ERROR (WSAEWOULDBLOCK when the socket buffer is full;
  // WSAESHUTDOWN after ShutDown of the send side; WSAECONNRESET once the connection is gone).
  int Send(const void* data, int len);
  // Returns the bytes read, 0 when the peer has closed, or SOCKET_ERROR.
  int Receive(void* buf, int len);
  // Sends from a file descriptor at *offset, advancing it (null: from the file's position);
  // same results as Send.
  int64_t SendFile(int fileFd, int64_t* offset, int64_t count);
  // Moves up to maxBytes from the socket into the file at its current position through a pipe,
  // without copying through user memory. Returns the bytes moved, 0 when the peer has closed, or
  // SOCKET_ERROR with GetLastError() (10035 when nothing waits). When writing the file fails, the
  // file's errno is stored in *fileErrno and SOCKET_ERROR is returned.
  int64_t ReceiveToFile(int fileFd, int64_t maxBytes, int* fileErrno);
  bool AsyncSelect(long events);
  bool ShutDown(int how = 1);  // 0 receive, 1 send, 2 both
  void Close();
  // ShutDown(2) and Close in one step: nothing is reported in between, so the reactor is not told
  // of the shut-down socket it is about to lose anyway.
  void ShutDownAndClose();

  // The peer of an accepted socket and the name of a socket bound to a chosen port are known
  // without asking the kernel.
  bool GetPeerName(std::string& address, unsigned& port) const;
  bool GetSockName(std::string& address, unsigned& port) const;
  bool SetSendBufferSize(int bytes);
  bool SetReceiveBufferSize(int bytes);
  bool SetNoDelay(bool on);
  // Urgent (out-of-band) bytes stay in the byte stream where they were sent, instead of being
  // taken out of it for a separate urgent read.
  bool SetOobInline(bool on);
  // Linger on with a time of 0 makes Close reset the connection instead of closing it in order.
  // Turning it off where it was never on is free.
  bool SetLinger(bool on, int seconds);
  // Bytes waiting to be read, or SOCKET_ERROR.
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
  enum class EState { Closed, Created, Listening, Connecting, Connected, ConnectFailed };
  struct SName {
    std::string m_Address;
    unsigned m_Port = 0;
  };
  // What the reactor is asked to report for this socket.
  struct SInterest {
    bool m_Read = false;
    bool m_Write = false;
    bool m_PeerClose = false;
    bool Any() const { return m_Read || m_Write || m_PeerClose; }
    bool operator==(const SInterest&) const = default;
  };

  void OnReady(bool readable, bool writable, bool hangup, bool error) override;
  void NotifyAccept();
  void FinishConnect(bool writable);
  void NotifyReadSide(bool hangup, bool error);
  void NotifySendReady();
  void ReportClose(int wsaError);
  SInterest WantedInterest() const;
  bool UpdateWatch();
  bool Adopt(int fd, long events);
  void DeliverFirstSendReady();
  int FailedSend(int err);

  CReactor& m_Reactor;
  CFd m_Fd;
  CFd m_PipeRead;   // ReceiveToFile's pipe, made on first use
  CFd m_PipeWrite;
  long m_Events = 0;
  EState m_State = EState::Closed;
  bool m_ReadNotified = false;  // OnAccept/OnReceive delivered, the owner has not taken yet
  bool m_TookCaller = false;    // the last Accept took a connection
  bool m_WantSend = false;      // a send would have blocked, or a connection just came up
  bool m_CloseReported = false;
  bool m_SendShut = false;      // ShutDown closed our sending side
  bool m_ReceiveShut = false;   // ShutDown closed our receiving side
  bool m_Watched = false;
  SInterest m_Registered;       // valid while m_Watched
  bool m_LingerOn = false;      // SO_LINGER as last set (accepted sockets: as their listener's)
  bool m_FirstSendPending = false;  // an accepted connection's first OnSend waits for the round's end
  uint64_t m_Connection = 0;        // counts adopted connections, so a late delivery finds its own
  std::shared_ptr<char> m_LifeToken = std::make_shared<char>();
  std::optional<SName> m_LocalName;  // bound to a chosen port, until connected
  std::optional<SName> m_PeerName;   // the peer an accepted socket came from
};

// Winsock-style numeric helpers.
namespace platform {
// Dotted IPv4 text of this host's first non-loopback address, or "127.0.0.1".
std::string LocalHostAddress();
std::string LocalHostName();
// Reverse look-up, blocking; for worker threads. Empty on failure.
std::string ReverseLookup(const std::string& dottedAddress);
// The same, with the failure as a Winsock look-up number, the numbers the log texts name: 11001
// host not found, 11002 try again,
// 11003 no recovery, 11004 no data, 10055 no buffers; 0 on success.
std::string ReverseLookup(const std::string& dottedAddress, int& lookupError);
// Largest number of descriptors this process may open, after raising the soft limit to the hard;
// -1 when the limit cannot be read.
long RaiseOpenFileLimit();
}  // namespace platform
