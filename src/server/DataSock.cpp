// The data socket's life and its transfer loops. Downloads go out with sendfile (no byte crosses
// user space) unless the data debug file records the bytes; then they go through the fixed buffer
// 16384 bytes per refill. Each event moves a bounded amount, so one fast client never holds the
// main thread away from the others.
#include "server/DataSock.h"

#include <algorithm>
#include <climits>

#include "accounts/TreeOperations.h"
#include "accounts/User.h"
#include "host/Log.h"
#include "host/OdbcModule.h"
#include "host/Text.h"
#include "platform/FileSystem.h"
#include "platform/WinsockError.h"
#include "server/CntrSock.h"
#include "server/Guarded.h"
#include "server/ReplyExpander.h"
#include "server/UserLSock.h"

namespace {

// Counts every live socket. A data socket adds itself in its constructor and leaves in Destroy, or
// in the destructor if Destroy never ran. Other kinds of socket adjust the count through
// AdjustLiveSocketCount.
int g_LiveSockets = 0;
int g_LiveDataSockets = 0;

// The length ShortenTail keeps of the file path in each log line.
constexpr size_t kLogPathTail = 64;
// One sendfile call asks for this much; the kernel takes what the socket buffer holds.
constexpr int64_t kSendfileChunk = 16 * 1024 * 1024;
// Bytes one event may move before the rest waits for the next round of the event loop.
constexpr int64_t kEventBudget = 4 * 1024 * 1024;
// Uploads read 128 KiB at a time: fewer calls per megabyte, and the file receives the same bytes
// whatever the piece size.
constexpr int kReceiveBytes = 128 * 1024;
// One ReceiveToFile call asks for up to 1 MiB, so four full calls use up the 4 MiB event budget.
constexpr int64_t kSpliceBytes = 1024 * 1024;
// ReceiveChunk returns this when the file failed rather than the socket, so ReceiveLoop can answer
// with a write error instead of a socket error.
constexpr int64_t kFileWriteFailed = -2;  // distinct from SOCKET_ERROR

// Non-null only while a log exists and records data. Then both directions route the bytes through
// a buffer so that DataRecord can see them.
CLog* RecordingLog() {
  CLog* log = TheLog();
  return log && log->IsRecordingData() ? log : nullptr;
}

}  // namespace

int LiveSocketCount() { return g_LiveSockets; }
int LiveDataSocketCount() { return g_LiveDataSockets; }
void AdjustLiveSocketCount(int delta) { g_LiveSockets += delta; }

// Both counts rise here; Destroy or the destructor takes them back, once.
CDataSock::CDataSock(CReactor& reactor, CCntrSock& session) : CAsyncSocket(reactor), m_Session(session) {
  m_Connection.m_Created = std::time(nullptr);
  m_Connection.m_LastActivity = m_Connection.m_Created;
  ++g_LiveSockets;
  ++g_LiveDataSockets;
}

CDataSock::~CDataSock() {
  // Only a data socket that never went through Destroy still holds its counts.
  if (m_Destroyed) return;
  --g_LiveDataSockets;
  --g_LiveSockets;
}

void CDataSock::Log(unsigned categories, const std::string& text) const {
  ::Logf(categories, "%s data %s %s", m_Session.DisplayName().c_str(),
         ShortenTail(m_Source.m_FilePath, kLogPathTail).c_str(), text.c_str());
}

void CDataSock::LogSocketError(unsigned categories, const std::string& text) const {
  LogSocketError(categories, text, GetLastError());
}

void CDataSock::LogSocketError(unsigned categories, const std::string& text, int wsaError) const {
  if (CLog* log = TheLog())
    log->LogSocketError(categories,
                        StringPrintf("%s data %s %s", m_Session.DisplayName().c_str(),
                                     ShortenTail(m_Source.m_FilePath, kLogPathTail).c_str(), text.c_str()),
                        wsaError);
}

// Turns lingering off before closing, so the close does not wait on unsent data. A socket that is
// not open is left alone.
void CDataSock::CloseNow() {
  if (!IsOpen()) return;
  SetLinger(false, 0);
  ShutDownAndClose();
}

// Runs once: m_Destroyed makes a second call return at once, and it makes the event handlers
// return too.
void CDataSock::Destroy() {
  if (m_Destroyed) return;
  m_Destroyed = true;
  // Expiring the token turns the connect timer and any deferred send call, which hold weak copies
  // of it, into no-ops.
  m_LifeToken.reset();
  if (m_Connection.m_ConnectTimer != 0) Reactor().RemoveTimer(std::exchange(m_Connection.m_ConnectTimer, 0));
  Log(LC_DEBUG, "Connection closed. Socket deleted.");
  // Must come before the file is closed, because it reads whether the file or the upload is still
  // open.
  FailedTransferAccounting();
  if (m_Source.m_File) m_Source.m_File->Close();
  if (m_Source.m_Upload) PutUploadInPlace(false);
  if (m_Source.m_DeleteWhenDone) {
    Log(LC_DEBUG, "Deleting tmp file.");
    platform::DeleteFile(m_Source.m_DeletePath);
  }
  --g_LiveDataSockets;
  // Swapping with an empty string frees the listing's storage, not just its length.
  std::string().swap(m_Source.m_Memory);
  m_Source.m_MemoryRemaining = 0;
  m_Source.m_Buffer.reset();
  if (CUserLSock* listener = std::exchange(m_Connection.m_Listener, nullptr)) listener->DataSockGone(*this);
  CloseNow();
  --g_LiveSockets;
  // Kept last: it hands this socket back to the session, and no member is used after it.
  m_Session.ReleaseDataSock(*this);
}

// The resume offset is clamped at 0. For an upload, m_Size starts at 0 and grows in ReceiveLoop.
// For a listing it is the listing's length: a 1,500-byte listing sets both m_Size and
// m_MemoryRemaining to 1500.
void CDataSock::SetUpTransfer(STransferRequest request, std::string filePath) {
  bool fromMemory = request.m_FromMemory;
  m_Transfer.m_Parameters = std::move(request.m_Parameters);
  // A negative offset (REST -5) would point before the file: it means the whole file.
  if (m_Transfer.m_Parameters.m_ResumeOffset < 0) m_Transfer.m_Parameters.m_ResumeOffset = 0;
  m_Connection.m_PortText = std::move(request.m_PortText);
  m_Transfer.m_Send = request.m_Send;
  m_Source.m_DeleteWhenDone = request.m_DeleteWhenDone;
  m_Transfer.m_SourceKind = fromMemory ? DS_SOURCE_MEMORY : DS_SOURCE_FILE;
  m_Source.m_FilePath = std::move(filePath);
  if (request.m_DeleteWhenDone) m_Source.m_DeletePath = m_Source.m_FilePath;
  if (!request.m_Send && !fromMemory) {
    m_Source.m_UploadMode = request.m_UploadMode;
    m_Source.m_LocalPath = std::move(request.m_Path);
  }
  m_Transfer.m_Size = request.m_Send ? request.m_Size : 0;
  if (fromMemory) {
    m_Source.m_Memory = std::move(request.m_Listing);
    m_Source.m_MemoryRemaining = static_cast<int64_t>(m_Source.m_Memory.size());
    m_Transfer.m_Size = m_Source.m_MemoryRemaining;
  }
  m_Source.m_BufferFill = m_Source.m_BufferSent = 0;
  m_Transfer.m_BytesMoved = 0;
}

// Counts a failed transfer unless m_VerifyProcess is -1 and either all data arrived or no file is
// open. FinishUpload sets -1 before its Destroy, so a completed upload is not counted here. A
// session with no user counts nothing.
void CDataSock::FailedTransferAccounting() {
  bool fileOpen = (m_Source.m_File && m_Source.m_File->IsOpen()) || (m_Source.m_Upload && m_Source.m_Upload->IsOpen());
  if (m_Transfer.m_VerifyProcess == -1 && (m_Transfer.m_EndOfData || !fileOpen)) return;
  CUser* user = m_Session.User();
  if (!user) return;
  if (m_Transfer.m_Send)
    user->CountFailedDownload();
  else
    user->CountFailedUpload();
}

// ---- events ------------------------------------------------------------------------------------

void CDataSock::OnReceive(int errorCode) { FTP_GUARDED("CDataSock::OnReceive", _OnReceive(errorCode)); }
void CDataSock::OnSend(int errorCode) { FTP_GUARDED("CDataSock::OnSend", _OnSend(errorCode)); }
void CDataSock::OnClose(int errorCode) { FTP_GUARDED("CDataSock::OnClose", _OnClose(errorCode)); }
void CDataSock::OnConnect(int errorCode) { FTP_GUARDED("CDataSock::OnConnect", _OnConnect(errorCode)); }

// An error from the connect attempt sends 426 and ends the socket. A socket whose file could not
// be opened is closed as soon as it connects, since it carries no transfer.
void CDataSock::_OnConnect(int errorCode) {
  if (m_Destroyed) return;
  if (errorCode != 0) {
    LogSocketError(LC_WARNING, StringPrintf("OnConnect(): Received error notification. (%d)", errorCode), errorCode);
    m_Session.SendCtrlMsg(EXPAND_NORMAL, 426, "Data connection error. Connection closed. Transfer aborted");
    Destroy();
    return;
  }
  Log(LC_DEBUG, "Connected.");
  m_Connection.m_Connected = true;
  if (m_Source.m_OpenFailed) {
    CloseNow();
    Destroy();
  }
}

// The session gets the same time stamp, so traffic on the data connection also counts as activity
// of the session.
void CDataSock::RecordActivity() {
  m_Connection.m_LastActivity = std::time(nullptr);
  m_Session.RecordActivity(m_Connection.m_LastActivity);
}

void CDataSock::BeginTransfer() {
  // The file already stands at the resume offset: the transfer start set it.
  m_Session.SetState(m_Transfer.m_Send ? SS_DOWNLOAD : SS_UPLOAD);
  m_Transfer.m_Started = true;
  // A passive socket that the client has not connected to yet gets a timer. The weak copy of
  // m_LifeToken makes the timer do nothing once Destroy has run.
  if (m_Connection.m_Passive && !HasConnection()) {
    std::weak_ptr<char> alive = m_LifeToken;
    m_Connection.m_ConnectTimer = Reactor().AddTimer(m_Connection.m_ConnectTimeoutMs, [this, alive] {
      if (!alive.expired()) FTP_GUARDED("CDataSock::OnConnectTimeout", OnConnectTimeout());
    });
  }
  unsigned category = m_Transfer.m_SourceKind == DS_SOURCE_FILE ? LC_FILE : LC_DEBUG;
  if (m_Transfer.m_Send) {
    AsyncSelect(FD_WRITE | FD_CONNECT | FD_CLOSE);
    Log(category, "Sending.");
    // A send-ready event that arrived before the start was used up by OnSend, which then selected
    // FD_CLOSE only. So the loop starts here instead of waiting for another event.
    if (m_Connection.m_SendReadySeen) {
      if (m_Transfer.m_FirstData == 0) m_Transfer.m_FirstData = std::time(nullptr);
      SendLoop();
    }
    return;
  }
  AsyncSelect(FD_READ | FD_CONNECT | FD_CLOSE);
  Log(category, "Receiving.");
  // Likewise, a receive-ready event seen before the start does not come again, so the loop starts
  // here.
  if (m_Connection.m_ReceiveReadySeen) {
    if (m_Transfer.m_FirstData == 0) m_Transfer.m_FirstData = std::time(nullptr);
    ReceiveLoop();
  }
}

// Removes its own timer first. If a connection came in meanwhile, or the socket was destroyed, the
// check ends without a reply.
void CDataSock::OnConnectTimeout() {
  Reactor().RemoveTimer(std::exchange(m_Connection.m_ConnectTimer, 0));
  if (m_Destroyed || HasConnection()) return;
  Log(LC_WARNING, "OnConnectTimeout(): The client never opened the data connection. Transfer aborted.");
  m_Session.SendCtrlMsg(EXPAND_NORMAL, 425, "Can't open data connection.");
  Destroy();
}

// The reply goes out before Destroy, which closes the socket and hands it back to the session.
void CDataSock::AbortTransfer(const char* replyText, bool countFailedUpload) {
  m_Session.SendCtrlMsg(EXPAND_NORMAL, 426, replyText);
  if (countFailedUpload) {
    if (CUser* user = m_Session.User()) user->CountFailedUpload();
  }
  Log(LC_FILE, "Socket error. Transmission aborted.");
  Destroy();
}

// ---- sending -----------------------------------------------------------------------------------

void CDataSock::_OnSend(int errorCode) {
  if (m_Destroyed) return;
  RecordActivity();
  if (errorCode != 0) {
    LogSocketError(LC_WARNING, "OnSend(): Received error notification.", errorCode);
    AbortTransfer("Data connection error. Data-connection closed. Transfer aborted");
    return;
  }
  m_Connection.m_SendReadySeen = true;
  // Until BeginTransfer, only close events are selected, so readiness does not fire again and
  // again; m_SendReadySeen remembers this one.
  if (!m_Transfer.m_Started) {
    Log(LC_DEBUG, "OnSend(): Not ready to start yet...");
    AsyncSelect(FD_CLOSE);
    return;
  }
  if (!m_Transfer.m_Send) {
    Log(LC_DEBUG, "OnSend(): Wrong mode. File marked as Receive mode.");
    return;
  }
  if (m_Transfer.m_FirstData == 0) m_Transfer.m_FirstData = m_Connection.m_LastActivity;
  SendLoop();
}

// Once a buffer exists, the buffered path stays chosen even if recording stops. The file position
// is already past the bytes still in the buffer, and sendfile would skip them.
void CDataSock::SendLoop() {
  EStep step;
  if (m_Transfer.m_SourceKind == DS_SOURCE_MEMORY)
    step = SendFromMemory();
  else if (RecordingLog() || m_Source.m_Buffer)
    step = SendBuffered();
  else
    step = SendFromFileBySendfile();
  if (step == EStep::Done) CompleteSend();
}

// No offset is passed, so sending goes on from where the file stands, which is the resume offset
// at first. A return of 0 means end of file. Example: two calls of 3 MiB each leave the budget at
// -2 MiB, and the rest is deferred.
CDataSock::EStep CDataSock::SendFromFileBySendfile() {
  if (!m_Source.m_File || !m_Source.m_File->IsOpen()) return EStep::Done;
  int64_t budget = kEventBudget;
  for (;;) {
    int64_t sent = SendFile(m_Source.m_File->Handle(), nullptr, kSendfileChunk);
    if (sent == SOCKET_ERROR) return SendStopped();
    if (sent == 0) {
      m_Source.m_File->Close();
      m_Transfer.m_EndOfData = true;
      return EStep::Done;
    }
    m_Transfer.m_BytesMoved += sent;
    budget -= sent;
    if (budget <= 0) return SendBudgetSpent();
  }
}

// Each round first drains the buffer from m_BufferSent up to m_BufferFill. A WSAEWOULDBLOCK keeps
// both indices, so the next send-ready event resumes mid-buffer. Only a drained buffer is
// refilled, and the budget is checked only between refills.
CDataSock::EStep CDataSock::SendBuffered() {
  if (!m_Source.m_File || !m_Source.m_File->IsOpen()) return EStep::Done;
  if (!m_Source.m_Buffer) m_Source.m_Buffer = std::make_unique<char[]>(DS_BUFFER_BYTES);
  int64_t budget = kEventBudget;
  for (;;) {
    while (m_Source.m_BufferSent < m_Source.m_BufferFill) {
      int sent = Send(m_Source.m_Buffer.get() + m_Source.m_BufferSent, m_Source.m_BufferFill - m_Source.m_BufferSent);
      if (sent == SOCKET_ERROR) return SendStopped();
      if (CLog* log = RecordingLog())
        log->DataRecord(">>", m_Source.m_Buffer.get() + m_Source.m_BufferSent, static_cast<size_t>(sent));
      m_Transfer.m_BytesMoved += sent;
      m_Source.m_BufferSent += sent;
      budget -= sent;
    }
    m_Source.m_BufferFill = m_Source.m_BufferSent = 0;
    if (budget <= 0) return SendBudgetSpent();
    int64_t got = m_Source.m_File->Read(m_Source.m_Buffer.get(), DS_REFILL_BYTES);
    if (got < 0) {
      // A read error is no end of file: the client must not take a cut file for a whole one.
      Log(LC_WARNING, "OnSend(): Read() failed.");
      AbortTransfer("Socket error. Data-connection closed. Transfer aborted");
      return EStep::Gone;
    }
    if (got == 0) {
      m_Source.m_File->Close();
      m_Transfer.m_EndOfData = true;
      return EStep::Done;
    }
    m_Source.m_BufferFill = static_cast<int>(got);
  }
}

CDataSock::EStep CDataSock::SendFromMemory() {
  int64_t budget = kEventBudget;
  while (m_Source.m_MemoryRemaining > 0) {
    // The next byte sits at size minus remaining: a 10,000-byte listing with 6,000 left resumes at
    // offset 4,000. The length is capped at INT_MAX because Send takes an int.
    const char* from =
        m_Source.m_Memory.data() + (static_cast<int64_t>(m_Source.m_Memory.size()) - m_Source.m_MemoryRemaining);
    int length = static_cast<int>(std::min<int64_t>(m_Source.m_MemoryRemaining, INT_MAX));
    int sent = Send(from, length);
    if (sent == SOCKET_ERROR) return SendStopped();
    if (CLog* log = RecordingLog()) log->DataRecord(">>", from, static_cast<size_t>(sent));
    m_Transfer.m_BytesMoved += sent;
    m_Source.m_MemoryRemaining -= sent;
    budget -= sent;
    // The budget stops the loop only while bytes remain, so a listing sent in full finishes at
    // once.
    if (budget <= 0 && m_Source.m_MemoryRemaining > 0) return SendBudgetSpent();
  }
  m_Transfer.m_EndOfData = true;
  return EStep::Done;
}

CDataSock::EStep CDataSock::SendBudgetSpent() {
  // The socket still takes data, so no send-ready event will come: go on in the next round.
  std::weak_ptr<char> alive = m_LifeToken;
  // The deferred call checks the life token again, so a socket destroyed meanwhile is not touched.
  Reactor().Defer([this, alive] {
    if (!alive.expired()) FTP_GUARDED("CDataSock::OnSend", SendLoop());
  });
  return EStep::Wait;
}

// Any error other than WSAEWOULDBLOCK ends the transfer and returns Gone; after that the caller
// must not touch the socket.
CDataSock::EStep CDataSock::SendStopped() {
  int error = GetLastError();
  if (error == platform::WSAEWOULDBLOCK) {
    // The socket is full: the send-ready event that follows goes on.
    m_Connection.m_SendReadySeen = false;
    return EStep::Wait;
  }
  SendFailed(error);
  return EStep::Gone;
}

void CDataSock::SendFailed(int wsaError) {
  // The peer's close can reach a send before its close event is dispatched; which comes first is
  // only timing, so both give the client the same answer.
  if (wsaError == platform::WSAECONNRESET || wsaError == platform::WSAECONNABORTED) {
    _OnClose(wsaError);
    return;
  }
  LogSocketError(LC_WARNING, "OnSend(): Send() failed.", wsaError);
  AbortTransfer("Socket error. Data-connection closed. Transfer aborted");
}

int64_t CDataSock::ElapsedSeconds() const {
  return m_Transfer.m_FirstData == 0 ? 0 : static_cast<int64_t>(std::time(nullptr) - m_Transfer.m_FirstData);
}

// Kilobytes per second over the whole seconds since the first data, with at least one second. For
// example, 3,072,000 bytes in 3 s give 1000, and 512,000 bytes in under a second give 500.
double CDataSock::RatePerSecond() const {
  int64_t elapsed = ElapsedSeconds();
  if (elapsed <= 0) elapsed = 1;
  return static_cast<double>(m_Transfer.m_BytesMoved) / 1024.0 / static_cast<double>(elapsed);
}

// A free file still gets its transfer record and history line, but no user or session counts. The
// session's kilobyte count adds size/1024 + 1, so 2,048 bytes add 3 and 1,000 bytes add 1. A
// listing from memory gets only a debug log line and the 226.
void CDataSock::CompleteSend() {
  double rate = RatePerSecond();
  bool isFile = m_Transfer.m_SourceKind == DS_SOURCE_FILE;
  if (isFile && !m_Transfer.m_Parameters.m_FreeFile) {
    if (CUser* user = m_Session.User()) {
      user->CountDownload();
      user->AddDownloadBytes(static_cast<uint64_t>(m_Transfer.m_Size));
    }
    ++m_Session.Counters().m_DownloadedFiles;
    m_Session.Counters().m_DownloadedKbytes += m_Transfer.m_Size / 1024 + 1;
    TreeOperations().CountDownload(m_Source.m_FilePath);
  }
  if (isFile) {
    RecordTransfer(true);
    m_Session.Counters().m_History.Add(StringPrintf("Get %s %lld bytes, %.3f Kb/sec\r\n", m_Source.m_FilePath.c_str(),
                                                    static_cast<long long>(m_Transfer.m_Size), rate));
  }
  Log(isFile ? LC_FILE : LC_DEBUG, StringPrintf("File sent successfully. Size: %lld bytes. %.3f Kbytes/sec",
                                                static_cast<long long>(m_Transfer.m_Size), rate));
  m_Session.SendCtrlMsg(EXPAND_NORMAL, 226, "Transfer finished successfully. Data connection closed.[sysmsg9.txt]");
  Destroy();
}

// An anonymous user is one who needs no password or who gives an e-mail address as the password;
// for such a user the recorded name is the password text given, and otherwise it is the login
// name. The host is the peer's host name when known, else its address. A type of 0 is recorded as
// not binary.
void CDataSock::RecordTransfer(bool outgoing) {
  const CUser* user = m_Session.User();
  bool anonymous = user && (!user->IsPasswordRequired() || user->IsEmailPassword());
  std::string userName = Trim(anonymous ? m_Session.Binding().m_PasswordGiven : m_Session.Binding().m_LoginName);
  if (CLog* log = TheLog()) {
    STransferRecord record;
    record.m_Seconds = ElapsedSeconds();
    const SPeerAddresses& peer = m_Session.Peer();
    record.m_RemoteHost = peer.m_HostName.empty() ? peer.m_RemoteAddress : peer.m_HostName;
    record.m_Bytes = m_Transfer.m_Size;
    record.m_Path = m_Source.m_FilePath;
    record.m_Binary = m_Transfer.m_Parameters.m_Type != 0;
    record.m_Outgoing = outgoing;
    record.m_Anonymous = anonymous;
    record.m_UserName = userName;
    log->TransferRecord(record);
  }
  if (OdbcModule().IsLoaded())
    OdbcModule().LogToOdbc()(4, userName.c_str(), m_Session.IsCounted() ? 1 : 0,
                             outgoing ? "Send successful" : "Receive successful", m_Source.m_FilePath.c_str(),
                             static_cast<long>(m_Transfer.m_Size), outgoing ? 1 : 0,
                             m_Session.Binding().m_LoginName.c_str());
}

// ---- receiving ---------------------------------------------------------------------------------

void CDataSock::_OnReceive(int errorCode) {
  if (m_Destroyed) return;
  RecordActivity();
  if (errorCode != 0) {
    LogSocketError(LC_WARNING, "OnReceive(): Received error notification.", errorCode);
    AbortTransfer("Data connection error. Data-onnection closed. Transfer aborted");
    return;
  }
  m_Connection.m_ReceiveReadySeen = true;
  // As with sending, a receive-ready event before the start is only remembered, in
  // m_ReceiveReadySeen.
  if (!m_Transfer.m_Started) return;
  if (m_Transfer.m_Send) {
    Log(LC_WARNING, "OnReceive(): Can't receive data over the data connection during file send operation.");
    return;
  }
  if (m_Transfer.m_FirstData == 0) m_Transfer.m_FirstData = m_Connection.m_LastActivity;
  ReceiveLoop();
}

// Returns a byte count, 0 at end of data, SOCKET_ERROR when the socket failed, or kFileWriteFailed
// when the file failed. The direct receive tells these apart by the file errno it reports. The
// buffered path reads first, then fails when no upload file is open or the write comes up short.
int64_t CDataSock::ReceiveChunk() {
  // Straight from the socket into the file while no debug file needs to see the bytes.
  CFile* file = m_Source.m_Upload && m_Source.m_Upload->IsOpen() ? &m_Source.m_Upload->File() : nullptr;
  if (file && !RecordingLog()) {
    int fileErrno = 0;
    int64_t got = ReceiveToFile(file->Handle(), kSpliceBytes, &fileErrno);
    if (got == SOCKET_ERROR && fileErrno != 0) return kFileWriteFailed;
    return got;
  }
  if (!m_Source.m_Buffer) m_Source.m_Buffer = std::make_unique<char[]>(kReceiveBytes);
  int got = Receive(m_Source.m_Buffer.get(), kReceiveBytes);
  if (got <= 0) return got;
  if (CLog* log = RecordingLog()) log->DataRecord("<<", m_Source.m_Buffer.get(), static_cast<size_t>(got));
  if (!file || file->Write(m_Source.m_Buffer.get(), got) != got) return kFileWriteFailed;
  return got;
}

void CDataSock::ReceiveLoop() {
  int64_t budget = kEventBudget;
  int64_t got = 0;
  // Each chunk adds to m_Size. After 4 MiB the loop returns and waits for the next receive event.
  while ((got = ReceiveChunk()) != SOCKET_ERROR) {
    if (got == 0) {
      OnEOTreceive();
      return;
    }
    if (got == kFileWriteFailed) {
      Log(LC_WARNING, "Onreceive(): Write() failed.");
      AbortTransfer("Write error. Data-connection closed. Transfer aborted", true);
      return;
    }
    m_Transfer.m_Size += got;
    m_Transfer.m_BytesMoved = m_Transfer.m_Size;
    // The receive re-armed the readiness: what is left comes with the next round.
    budget -= got;
    if (budget <= 0) return;
  }
  int error = GetLastError();
  // Nothing is left to read for now, so the flag is cleared and reading is selected again; the
  // next receive-ready event resumes the loop.
  if (error == platform::WSAEWOULDBLOCK) {
    m_Connection.m_ReceiveReadySeen = false;
    AsyncSelect(FD_READ | FD_CLOSE);
    Log(LC_DEBUG, "OnReceive() - No more to get at the moment.. Awaiting new notification.");
    return;
  }
  LogSocketError(LC_WARNING, "Onreceive(): receice() failed.", error);
  AbortTransfer("Socket error. Data-connection closed. Transfer aborted", true);
}

void CDataSock::OnEOTreceive() {
  Log(LC_DEBUG, "OnEOTreceive(): EOF.");
  m_Transfer.m_EndOfData = true;
  // Without an upload file object, the upload finishes directly. A failed put-in-place ends in a
  // 426 write error and a failed-upload count.
  if (m_Source.m_Upload && !PutUploadInPlace(true)) {
    AbortTransfer("Write error. Data-connection closed. Transfer aborted", true);
    return;
  }
  FinishUpload();
}

bool CDataSock::PutUploadInPlace(bool complete) {
  CUploadFile::EFinish result = m_Source.m_Upload->Finish(complete);
  if (result == CUploadFile::EFinish::Replaced) {
    m_Session.Log(LC_DEBUG,
                  StringPrintf("File: '%s' deleted due to upload of new file.", m_Source.m_LocalPath.c_str()));
    // The tree forgets the old file; the finished upload registers the new one.
    TreeOperations().DeleteFile(m_Session.User(), m_Source.m_LocalPath, false);
  }
  // Any result other than Failed counts as success. On Failed, the file-system error is logged.
  if (result != CUploadFile::EFinish::Failed) return true;
  Log(LC_WARNING, StringPrintf("PutUploadInPlace(): The received file could not be put in place. (%d)",
                               platform::GetLastFsError()));
  return false;
}

void CDataSock::FinishUpload() {
  double rate = RatePerSecond();
  bool isFile = m_Transfer.m_SourceKind == DS_SOURCE_FILE;
  if (isFile) {
    if (CUser* user = m_Session.User()) {
      user->CountUpload();
      user->AddUploadBytes(static_cast<uint64_t>(m_Transfer.m_Size));
    }
    ++m_Session.Counters().m_UploadedFiles;
    m_Session.Counters().m_UploadedKbytes += m_Transfer.m_Size / 1024 + 1;
    m_Session.Counters().m_History.Add(StringPrintf("Put %s %lld bytes, %.3f Kb/sec\r\n", m_Source.m_FilePath.c_str(),
                                                    static_cast<long long>(m_Transfer.m_Size), rate));
    RecordTransfer(false);
  }
  Log(isFile ? LC_FILE : LC_DEBUG, StringPrintf("Received file successfully. Size: %lld bytes. %.3f Kbytes/sec",
                                                static_cast<long long>(m_Transfer.m_Size), rate));
  if (isFile) TreeOperations().AddFile(m_Session.User(), m_Source.m_FilePath, m_Transfer.m_Size);
  m_Session.SendCtrlMsg(EXPAND_NORMAL, 226, "Transfer finished successfully. Closing data connection.[sysmsg9.txt]");
  m_Transfer.m_VerifyProcess = -1;
  Destroy();
}

// ---- peer close --------------------------------------------------------------------------------

void CDataSock::_OnClose(int errorCode) {
  if (m_Destroyed) {
    ::Log(LC_WARNING,
          "CCntrSock::OnClose(() - Received illegal FD_CLOSE message from Winsock (non-critical situation)");
    return;
  }
  Log(LC_DEBUG, "OnClose(): Connection closed by remote host.");
  if (errorCode != 0) LogSocketError(LC_WARNING, "OnClose(): Received error notification.", errorCode);
  // Silent when no transfer started, or when a send has already read all its data; in that case
  // CompleteSend gives the reply.
  bool silent = !m_Transfer.m_Started || (m_Transfer.m_Send && m_Transfer.m_EndOfData);
  if (silent) {
    Log(LC_DEBUG, "OnClose(): Silent destruction.");
    Destroy();
    return;
  }
  if (!m_Transfer.m_Send && !m_Transfer.m_EndOfData && errorCode != 0) {
    // A reset upload has no end of data to wait for: without this reply the client would wait
    // for one for ever. What came stays, so the upload can be resumed.
    AbortTransfer("Data connection error. Data-onnection closed. Transfer aborted");
    return;
  }
  // A send cut off before end of data gets a 426 and counts a failed download.
  if (m_Transfer.m_Send) {
    m_Session.SendCtrlMsg(EXPAND_NORMAL, 426, "Data-connection unexpectally closed. Transfer aborted");
    Log(LC_FILE, "Socket error. Transfer aborted.");
    if (CUser* user = m_Session.User()) user->CountFailedDownload();
    Destroy();
    return;
  }
  // An upload already at end of data needs nothing more. Otherwise, with nothing left to read, the
  // close is taken as end of file. Bytes still waiting are left to the receive path, whose
  // zero-byte read calls OnEOTreceive.
  if (m_Transfer.m_EndOfData) return;
  if (BytesAvailable() == 0) {
    Log(LC_DEBUG, "OnClose(): End of receive. Alternative EOF.");
    OnEOTreceive();
  }
}
