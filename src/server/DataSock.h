// One data connection and the transfer that runs over it: the send loop (file by sendfile or from
// a buffer, or a listing from memory), the receive loop of an upload, the end of an upload, peer
// close, and the records of a completed transfer. How a connection comes about is
// DataConnection.h; how a transfer starts is XmitFile.h.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/AsyncSocket.h"
#include "platform/File.h"
#include "server/SessionTransfer.h"
#include "server/TransferRequest.h"
#include "server/UploadFile.h"

class CCntrSock;
class CUserLSock;

// Source kinds of a data socket.
constexpr int DS_SOURCE_FILE = 0;
constexpr int DS_SOURCE_MEMORY = 1;

// Bytes a refill reads and the fixed buffer holds, while the data debug file records the bytes.
constexpr int DS_REFILL_BYTES = 16384;
constexpr int DS_BUFFER_BYTES = 32768;

// A started transfer waits this long for the client's passive connection; then it ends with a
// final reply and lets go of its file, which a client that never connects would hold for good.
constexpr unsigned DS_PASSIVE_CONNECT_TIMEOUT_MS = 60000;

// Owned by its session (its CDataPath); main server thread only. It ends through
// Destroy, which runs the teardown in its fixed order at once and deletes the object after the
// current event, so a handler may end its own data socket.
class CDataSock : public CAsyncSocket {
 public:
  CDataSock(CReactor& reactor, CCntrSock& session);
  ~CDataSock() override;

  // The teardown in its fixed order; the object is deleted once the current event is done.
  void Destroy();
  bool IsDestroyed() const { return m_Destroyed; }
  // Stop events, lingering off, shut down both directions, close.
  void CloseNow();
  // "%s data %s %s": display name, file path (last 64 characters), text.
  void Log(unsigned categories, const std::string& text) const;
  void LogSocketError(unsigned categories, const std::string& text) const;
  void LogSocketError(unsigned categories, const std::string& text, int wsaError) const;

  // An established active connection or an accepted passive one.
  bool HasConnection() const {
    return IsOpen() && (m_Connection.m_Connected || (m_Connection.m_Passive && m_Connection.m_Listener == nullptr));
  }
  // Takes the transfer the request asks for, its file named by filePath (the disk path of a file,
  // the request text of a listing); the transfer start calls it before the file is opened.
  void SetUpTransfer(STransferRequest request, std::string filePath);
  // The opened file of a download or an upload; the data socket holds it until it ends.
  void HoldFile(std::unique_ptr<CFile> file) { m_Source.m_File = std::move(file); }
  // The file held so far, if any: RETR may open it before the transfer starts.
  std::unique_ptr<CFile> TakeFile() { return std::move(m_Source.m_File); }
  void HoldUpload(std::unique_ptr<CUploadFile> upload) { m_Source.m_Upload = std::move(upload); }
  // The file could not be opened: the socket only waits for its connection to close it.
  void MarkOpenFailed() { m_Source.m_OpenFailed = true; }
  // Starts moving bytes (resume offset, state, events); the transfer start calls it.
  void BeginTransfer();
  // Links a passive data socket to the listener that will accept its connection.
  void AwaitAcceptFrom(CUserLSock& listener) {
    m_Connection.m_Passive = true;
    m_Connection.m_Listener = &listener;
  }
  // The listener accepted the connection or is ending: the link is gone.
  void ListenerGone(const CUserLSock& listener) {
    if (m_Connection.m_Listener == &listener) m_Connection.m_Listener = nullptr;
  }
  // How long a started passive transfer waits for the client's connection; tests shorten it.
  void SetConnectTimeoutMs(unsigned ms) { m_Connection.m_ConnectTimeoutMs = ms; }

  CCntrSock& Session() const { return m_Session; }
  // The session's transfer parameters as the transfer start took them; the 150 reply's text is
  // Parameters().m_Status.
  const STransferParameters& Parameters() const { return m_Transfer.m_Parameters; }
  bool IsSend() const { return m_Transfer.m_Send; }
  bool IsStarted() const { return m_Transfer.m_Started; }
  bool IsPassive() const { return m_Connection.m_Passive; }
  bool IsConnected() const { return m_Connection.m_Connected; }
  bool OpenFailed() const { return m_Source.m_OpenFailed; }
  const std::string& FilePath() const { return m_Source.m_FilePath; }
  EUploadMode UploadMode() const { return m_Source.m_UploadMode; }
  const std::string& PortText() const { return m_Connection.m_PortText; }

 protected:
  void OnReceive(int errorCode) override;
  void OnSend(int errorCode) override;
  void OnClose(int errorCode) override;
  void OnConnect(int errorCode) override;

 private:
  void _OnReceive(int errorCode);
  void _OnSend(int errorCode);
  void _OnClose(int errorCode);
  void _OnConnect(int errorCode);
  void RecordActivity();
  // The passive connection of a started transfer did not come in time: 425 and the end.
  void OnConnectTimeout();
  // One pass of the send loop: until the socket is full, the source ends or the budget is spent.
  void SendLoop();
  enum class EStep { Done, Wait, Gone };
  EStep SendFromFileBySendfile();
  EStep SendBuffered();
  EStep SendFromMemory();
  EStep SendBudgetSpent();
  // A send answered SOCKET_ERROR: wait for the socket when it is full, else the transfer ends.
  EStep SendStopped();
  void SendFailed(int wsaError);
  // The 426 reply with its text, the failed upload counted when asked, the F line, and the end.
  void AbortTransfer(const char* replyText, bool countFailedUpload = false);
  void ReceiveLoop();
  // The end of an upload: verification or finish.
  void OnEOTreceive();
  // Counts, records and replies for a received file; destroys this data socket.
  void FinishUpload();
  // One chunk of an upload into the file: its size, 0 at the end, SOCKET_ERROR, or -2 when the
  // file could not be written.
  int64_t ReceiveChunk();
  void CompleteSend();
  // Puts an upload's file in place (complete: the client ended it); false after the log line of a
  // failure.
  bool PutUploadInPlace(bool complete);
  void FailedTransferAccounting();
  void RecordTransfer(bool outgoing);
  double RatePerSecond() const;
  int64_t ElapsedSeconds() const;

  // The transfer in progress, as its start set it up, and how far it has come.
  struct STransferState {
    STransferParameters m_Parameters;
    bool m_Send = true;
    int m_SourceKind = DS_SOURCE_FILE;
    bool m_Started = false;
    bool m_EndOfData = false;
    int64_t m_Size = 0;
    int64_t m_BytesMoved = 0;
    std::time_t m_FirstData = 0;
    int m_VerifyProcess = -1;
  };
  // The file side: where the bytes come from or go to, and the buffer between it and the socket.
  struct SSourceSide {
    std::string m_FilePath = "*noname*";
    bool m_OpenFailed = false;
    std::unique_ptr<CFile> m_File;          // a download's file
    std::unique_ptr<CUploadFile> m_Upload;  // an upload's file
    EUploadMode m_UploadMode = EUploadMode::Replace;
    std::string m_LocalPath;                // an upload's file as the tree names it
    bool m_DeleteWhenDone = false;
    std::string m_DeletePath;
    std::string m_Memory;                   // a listing; owned here
    int64_t m_MemoryRemaining = 0;
    std::unique_ptr<char[]> m_Buffer;       // allocated when a transfer needs it
    int m_BufferFill = 0;
    int m_BufferSent = 0;
  };
  // The connection side: how it comes about and what the socket has seen.
  struct SConnectionSide {
    bool m_Passive = false;
    CUserLSock* m_Listener = nullptr;       // the passive listener that will accept this socket
    std::string m_PortText;
    bool m_Connected = false;
    bool m_SendReadySeen = false;
    bool m_ReceiveReadySeen = false;
    std::time_t m_Created = 0;
    std::time_t m_LastActivity = 0;
    unsigned m_ConnectTimeoutMs = DS_PASSIVE_CONNECT_TIMEOUT_MS;
    int m_ConnectTimer = 0;                 // the reactor timer of m_ConnectTimeoutMs, 0 when none
  };

  CCntrSock& m_Session;
  bool m_Destroyed = false;
  STransferState m_Transfer;
  SSourceSide m_Source;
  SConnectionSide m_Connection;
  // Expires with Destroy, so a continuation queued on the reactor never runs on a dead socket.
  std::shared_ptr<char> m_LifeToken = std::make_shared<char>(0);
};

// The sockets of the data connections now alive (data sockets and passive listeners), and the
// data sockets alone; the console shows both.
int LiveSocketCount();
int LiveDataSocketCount();
void AdjustLiveSocketCount(int delta);
