// A minimal FTP client for the benchmarks, on the project's reactor: one control connection that
// logs in, switches to binary and runs passive transfers (RETR, STOR, LIST) one at a time, each
// reported through a callback. Knows nothing of workloads or timing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/AsyncSocket.h"
#include "platform/Fd.h"
#include "platform/Reactor.h"

struct SLogin {
  std::string m_Address = "127.0.0.1";
  unsigned m_Port = 21;
  std::string m_User = "anonymous";
  std::string m_Password = "bench@example.com";
};

enum class EXferOp { Retr, Stor, List };

struct SXferResult {
  bool m_IsOk = false;
  int64_t m_Bytes = 0;   // data bytes moved on the data connection
  std::string m_Error;   // the reply or the socket error when not ok
};

// Bytes taken from data connections by every session of this thread; read by the workloads.
extern thread_local int64_t t_DataBytesReceived;

class CFtpSession;

// The data connection of one transfer: receives to a scratch buffer (RETR, LIST) or sends a file
// region with sendfile (STOR). Owned by its session and reused from one transfer to the next.
// Watched on the reactor directly rather than built on CAsyncSocket: CAsyncSocket::Create binds to
// port 0 before connecting, and with thousands of closed data connections in TIME_WAIT that bind's
// search of the port range took 72% of this client's CPU in the 500-session run (perf). connect()
// picks the port itself and may reuse one whose 4-tuple differs.
class CDataConn : public IReadyHandler {
 public:
  CDataConn(CReactor& reactor, CFtpSession& session) : m_Reactor(reactor), m_Session(session) {}
  ~CDataConn() override { Close(); }
  bool Open(const std::string& address, unsigned port);
  void StartUpload(int fileFd, int64_t size);
  void Close();
  bool IsOpen() const { return m_Fd.IsValid(); }
  int64_t Bytes() const { return m_Bytes; }

 private:
  void OnReady(bool readable, bool writable, bool hangup, bool error) override;
  void Receive();
  void PushUpload();
  void Fail(const std::string& error);

  CReactor& m_Reactor;
  CFtpSession& m_Session;
  CFd m_Fd;
  bool m_IsConnecting = false;
  int64_t m_Bytes = 0;
  int m_UploadFd = -1;
  int64_t m_UploadOffset = 0;
  int64_t m_UploadSize = 0;
  bool m_IsUploading = false;
};

// One control connection. Reactor thread only; callbacks run on it and may start the next transfer.
class CFtpSession : public CAsyncSocket {
 public:
  using ReadyCallback = std::function<void(bool isOk, const std::string& error)>;
  using DoneCallback = std::function<void(const SXferResult&)>;

  CFtpSession(CReactor& reactor, const SLogin& login);
  ~CFtpSession() override;

  // Connects, reads the greeting, USER, PASS, TYPE I; then `ready`.
  void Start(ReadyCallback ready);
  // PASV, data connection, the command, the data, the final reply; then `done`. For STOR the
  // bytes come from `uploadFd` (uploadSize bytes from offset 0).
  void Transfer(EXferOp op, const std::string& path, DoneCallback done, int uploadFd = -1, int64_t uploadSize = 0);
  bool IsReady() const { return m_Step == EStep::Ready; }
  bool IsBusy() const { return m_Step != EStep::Ready && m_Step != EStep::Broken; }

  // From the data connection.
  void OnDataConnected();
  void OnDataFinished();
  void OnDataFailed(const std::string& error);

 protected:
  void OnConnect(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnClose(int errorCode) override;

 private:
  enum class EStep { Idle, Greeting, User, Pass, Type, Ready, Pasv, DataConnecting, Opening, Transferring, Broken };

  void SendLine(const std::string& line);
  void OnReply(int code, const std::string& text);
  void OnLoginReply(int code, const std::string& text);
  void OnTransferReply(int code, const std::string& text);
  void FinishTransferIfDone();
  void FailLogin(const std::string& error);
  void FailTransfer(const std::string& error);

  SLogin m_Login;
  EStep m_Step = EStep::Idle;
  std::string m_Text;
  ReadyCallback m_Ready;
  DoneCallback m_Done;
  EXferOp m_Op = EXferOp::Retr;
  std::string m_Path;
  int m_UploadFd = -1;
  int64_t m_UploadSize = 0;
  bool m_IsDataDone = false;
  bool m_IsReplyDone = false;
  std::unique_ptr<CDataConn> m_Data;
};
