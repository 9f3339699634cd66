// The benchmark FTP client: reply parsing, the login steps and the passive transfer steps.
#include "FtpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <unistd.h>
#include <cstdio>

// Counts only bytes received by CDataConn::Receive, so RETR and LIST data add to it and STOR
// uploads never do; being thread_local, it needs no locking and each thread's workload reads its
// own total.
thread_local int64_t t_DataBytesReceived = 0;

namespace {

// Compared with GetLastError() after Connect: a match means the connect is still under way, which
// Start treats like success.
constexpr int kWouldBlock = 10035;
// Both ends are usable: Start wraps to kFirstControlPort only after handing out kLastControlPort.
constexpr unsigned kFirstControlPort = 20000;
constexpr unsigned kLastControlPort = 32000;
constexpr int kReceiveChunk = 256 * 1024;
// A data connection is read until it would block, but at most this many chunks per readiness event,
// so one fast connection does not starve the others of the same thread.
constexpr int kReceivesPerEvent = 8;

// One buffer per thread, allocated on first use and shared by every data connection on it, since
// received bytes are only counted, never kept.
char* ScratchBuffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kReceiveChunk]);
  return buffer.get();
}

// Length of the first complete reply in `text` (through the CR LF of its final line), or 0.
size_t CompleteReplyLength(const std::string& text, int& code) {
  // Lines that are not a final line, such as "220-Hi", are skipped. Example: "220-Hi\r\n220
  // Ready\r\n" skips the first line, finds the second ending at 17 and returns 19 with code 220.
  // If no final line is complete yet, it returns 0 and leaves `code` untouched.
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return 0;
    if (end - start >= 4 && std::isdigit(static_cast<unsigned char>(text[start])) &&
        std::isdigit(static_cast<unsigned char>(text[start + 1])) &&
        std::isdigit(static_cast<unsigned char>(text[start + 2])) && text[start + 3] == ' ') {
      code = std::atoi(text.substr(start, 3).c_str());
      return end + 2;
    }
    start = end + 2;
  }
}

bool ParsePasv(const std::string& text, std::string& address, unsigned& port) {
  const size_t open = text.find('(');
  if (open == std::string::npos) return false;
  unsigned n[6];
  if (std::sscanf(text.c_str() + open + 1, "%u,%u,%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6) {
    return false;
  }
  address = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
  port = n[4] * 256 + n[5];
  return true;
}

// Strips only trailing CR and LF, so replies fit on one error line.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The trailing blank lets the path be appended directly.
const char* Verb(EXferOp op) {
  switch (op) {
    case EXferOp::Retr: return "RETR ";
    case EXferOp::Stor: return "STOR ";
    case EXferOp::List: return "LIST ";
  }
  return "";
}

}  // namespace

// ---- data connection ----

bool CDataConn::Open(const std::string& address, unsigned port) {
  // Close first, so a connection reused from the previous transfer drops its old socket; the byte
  // count restarts here and stays readable after Close.
  Close();
  m_Bytes = 0;
  m_IsUploading = false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return false;
  m_Fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!m_Fd.IsValid()) return false;
  if (::connect(m_Fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
    return false;
  }
  // Set before Watch, so the first readiness event goes to the connect branch of OnReady;
  // completion of a non-blocking connect shows as writable.
  m_IsConnecting = true;
  return m_Reactor.Watch(m_Fd.Get(), this, false, true);
}

void CDataConn::Close() {
  if (m_Fd.IsValid()) m_Reactor.Unwatch(m_Fd.Get());
  m_Fd.Reset();
  m_IsConnecting = false;
}

void CDataConn::StartUpload(int fileFd, int64_t size) {
  m_UploadFd = fileFd;
  m_UploadOffset = 0;
  m_UploadSize = size;
  m_IsUploading = true;
  PushUpload();
}

void CDataConn::OnReady(bool readable, bool writable, bool hangup, bool error) {
  if (m_IsConnecting) {
    if (!writable && !hangup && !error) return;
    int err = 0;
    socklen_t length = sizeof err;
    // SO_ERROR holds the connect's outcome; nonzero means it was refused or failed.
    if (::getsockopt(m_Fd.Get(), SOL_SOCKET, SO_ERROR, &err, &length) != 0 || err != 0) {
      return Fail("data connect error " + std::to_string(err));
    }
    m_IsConnecting = false;
    // Switched to read interest even for STOR; PushUpload asks for write interest again only when
    // sendfile would block.
    m_Reactor.Modify(m_Fd.Get(), true, false);
    return m_Session.OnDataConnected();
  }
  if (m_IsUploading) {
    if (error) return Fail("data connection error during upload");
    if (writable) PushUpload();
    return;
  }
  if (readable || hangup || error) Receive();
}

void CDataConn::Receive() {
  char* buffer = ScratchBuffer();
  // At most kReceivesPerEvent full reads (8 x 256 KiB = 2 MiB) per call; a short read ends the
  // loop early without another recv that would only fail with EAGAIN.
  for (int i = 0; i < kReceivesPerEvent; ++i) {
    const ssize_t got = ::recv(m_Fd.Get(), buffer, kReceiveChunk, 0);
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) return;
      return Fail("data receive error " + std::to_string(errno));
    }
    if (got == 0) {
      // Closed before the session hears of it, because the session's callback may start the next
      // transfer, which reopens this same object.
      Close();
      return m_Session.OnDataFinished();
    }
    m_Bytes += got;
    t_DataBytesReceived += got;
    if (got < kReceiveChunk) return;
  }
}

void CDataConn::PushUpload() {
  while (m_UploadOffset < m_UploadSize) {
    // sendfile advances the local copy; it is written back afterwards, so a partial send resumes
    // from the right place. A zero size skips the loop and closes at once.
    off_t offset = static_cast<off_t>(m_UploadOffset);
    const ssize_t sent = ::sendfile(m_Fd.Get(), m_UploadFd, &offset, static_cast<size_t>(m_UploadSize - m_UploadOffset));
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        m_Reactor.Modify(m_Fd.Get(), false, true);  // writable again: OnReady
        return;
      }
      return Fail("upload send error " + std::to_string(errno));
    }
    m_UploadOffset = offset;
    m_Bytes += sent;
  }
  m_IsUploading = false;
  Close();  // all sent: the orderly close is the end of the upload
  m_Session.OnDataFinished();
}

void CDataConn::Fail(const std::string& error) {
  Close();
  m_Session.OnDataFailed(error);
}

// ---- control connection ----

CFtpSession::CFtpSession(CReactor& reactor, const SLogin& login)
    : CAsyncSocket(reactor), m_Login(login), m_Data(std::make_unique<CDataConn>(reactor, *this)) {}

CFtpSession::~CFtpSession() = default;

// Both connections are closed first, so a broken session can be started again; m_Ready is stored
// before anything can fail, since FailLogin calls it.
void CFtpSession::Start(ReadyCallback ready) {
  m_Data->Close();
  Close();
  m_Ready = std::move(ready);
  m_Text.clear();
  m_Step = EStep::Greeting;
  // An explicit local port, taken round robin below the kernel's ephemeral range from a start that
  // differs per process: Create with port 0 would bind through the kernel's search of that range,
  // which fails outright once every port there has a data connection in TIME_WAIT. A port whose
  // connection to the server still waits in TIME_WAIT here refuses the connect: the next one is tried.
  constexpr unsigned kSpan = kLastControlPort - kFirstControlPort;
  // Initialised once per thread and shared by all its sessions. Example: pid 1000 gives 7919000 %
  // 12000 = 11000, so the first port is 31000.
  thread_local unsigned t_NextPort = kFirstControlPort + static_cast<unsigned>(::getpid()) * 7919u % kSpan;
  // A port that cannot be bound, or whose connect fails at once, is closed and the next one is
  // tried, up to 256 in all.
  for (int attempt = 0; attempt < 256; ++attempt) {
    const unsigned port = t_NextPort;
    t_NextPort = t_NextPort >= kLastControlPort ? kFirstControlPort : t_NextPort + 1;
    if (!Create(port, "127.0.0.1", FD_READ | FD_CONNECT | FD_CLOSE)) continue;
    if (Connect(m_Login.m_Address, m_Login.m_Port) || GetLastError() == kWouldBlock) return;
    Close();
  }
  FailLogin("no local port to connect from");
}

// A transfer ends only when both flags are set: the data connection has closed and the final reply
// has arrived, in either order.
void CFtpSession::Transfer(EXferOp op, const std::string& path, DoneCallback done, int uploadFd,
                           int64_t uploadSize) {
  m_Op = op;
  m_Path = path;
  m_Done = std::move(done);
  m_UploadFd = uploadFd;
  m_UploadSize = uploadSize;
  m_IsDataDone = false;
  m_IsReplyDone = false;
  m_Step = EStep::Pasv;
  SendLine("PASV");
}

void CFtpSession::OnConnect(int errorCode) {
  if (errorCode != 0) FailLogin("connect error " + std::to_string(errorCode));
}

// A read of zero or less is ignored here; a closed connection is reported through OnClose.
void CFtpSession::OnReceive(int) {
  char buffer[4096];
  const int got = Receive(buffer, sizeof buffer);
  if (got <= 0) return;
  m_Text.append(buffer, static_cast<size_t>(got));
  int code = 0;
  size_t length;
  // One read may hold several replies; handling stops once a failure has made the session Broken.
  while (m_Step != EStep::Broken && (length = CompleteReplyLength(m_Text, code)) != 0) {
    std::string reply = m_Text.substr(0, length);
    m_Text.erase(0, length);
    OnReply(code, reply);
  }
}

void CFtpSession::OnClose(int errorCode) {
  const std::string error = "control connection closed (" + std::to_string(errorCode) + ")";
  if (m_Step == EStep::Greeting || m_Step == EStep::User || m_Step == EStep::Pass || m_Step == EStep::Type) {
    return FailLogin(error);
  }
  if (IsBusy()) return FailTransfer(error);
  // A close while Ready calls no callback; the session just becomes Broken.
  m_Step = EStep::Broken;
  Close();
}

void CFtpSession::SendLine(const std::string& line) {
  const std::string wire = line + "\r\n";
  // A control line is tiny; a full socket buffer here would mean the server stopped reading.
  if (Send(wire.data(), static_cast<int>(wire.size())) != static_cast<int>(wire.size())) {
    if (m_Step == EStep::Pasv || m_Step == EStep::Opening) return FailTransfer("control send failed");
    return FailLogin("control send failed");
  }
}

void CFtpSession::OnReply(int code, const std::string& text) {
  // Only in Opening do 1xx replies matter: 150 or 125 mark the start of the data.
  if (code < 200 && m_Step != EStep::Opening) return;  // a preliminary reply the client does not wait for
  switch (m_Step) {
    case EStep::Greeting:
    case EStep::User:
    case EStep::Pass:
    case EStep::Type:
      return OnLoginReply(code, text);
    case EStep::Pasv:
    case EStep::DataConnecting:
    case EStep::Opening:
    case EStep::Transferring:
      return OnTransferReply(code, text);
    default:
      return;
  }
}

void CFtpSession::OnLoginReply(int code, const std::string& text) {
  switch (m_Step) {
    case EStep::Greeting:
      if (code != 220) return FailLogin("greeting: " + Trimmed(text));
      m_Step = EStep::User;
      return SendLine("USER " + m_Login.m_User);
    case EStep::User:
      // A 230 to USER means no password is needed, so PASS is skipped.
      if (code == 230) {
        m_Step = EStep::Type;
        return SendLine("TYPE I");
      }
      if (code != 331) return FailLogin("USER: " + Trimmed(text));
      m_Step = EStep::Pass;
      return SendLine("PASS " + m_Login.m_Password);
    case EStep::Pass:
      if (code != 230) return FailLogin("PASS: " + Trimmed(text));
      m_Step = EStep::Type;
      return SendLine("TYPE I");
    case EStep::Type: {
      if (code != 200) return FailLogin("TYPE: " + Trimmed(text));
      m_Step = EStep::Ready;
      // Copied before the call: the callback may call Start again, which replaces m_Ready while it
      // would still be running. The same holds for the copies of m_Done below.
      ReadyCallback ready = m_Ready;
      return ready(true, "");
    }
    default:
      return;
  }
}

void CFtpSession::OnTransferReply(int code, const std::string& text) {
  switch (m_Step) {
    case EStep::Pasv: {
      std::string address;
      unsigned port = 0;
      if (code != 227 || !ParsePasv(text, address, port)) return FailTransfer("PASV: " + Trimmed(text));
      m_Step = EStep::DataConnecting;
      // The command is sent only once OnDataConnected reports the data connection up.
      if (!m_Data->Open(address, port)) return FailTransfer("data connect failed");
      return;
    }
    case EStep::Opening:
      if (code == 150 || code == 125) {
        m_Step = EStep::Transferring;
        // For RETR and LIST receiving has run since the connect, so data may even finish before
        // the 150 arrives.
        if (m_Op == EXferOp::Stor) m_Data->StartUpload(m_UploadFd, m_UploadSize);
        return;
      }
      return FailTransfer(std::string(Verb(m_Op)) + m_Path + ": " + Trimmed(text));
    case EStep::Transferring:
      if (code != 226 && code != 250) return FailTransfer("end of transfer: " + Trimmed(text));
      m_IsReplyDone = true;
      return FinishTransferIfDone();
    default:
      // A final reply while waiting for the data connection ends the transfer as failed.
      return FailTransfer("unexpected reply: " + Trimmed(text));
  }
}

void CFtpSession::OnDataConnected() {
  // Reports outside DataConnecting are ignored, as for the idle session that owns the loopback
  // benchmark's data connection.
  if (m_Step != EStep::DataConnecting) return;
  m_Step = EStep::Opening;
  SendLine(Verb(m_Op) + m_Path);
}

void CFtpSession::OnDataFinished() {
  m_IsDataDone = true;
  FinishTransferIfDone();
}

void CFtpSession::OnDataFailed(const std::string& error) {
  // Ignored when Ready, Broken or Idle, where no transfer waits for it.
  if (IsBusy()) FailTransfer(error);
}

void CFtpSession::FinishTransferIfDone() {
  if (!m_IsDataDone || !m_IsReplyDone) return;
  m_Step = EStep::Ready;
  SXferResult result;
  result.m_IsOk = true;
  result.m_Bytes = m_Data->Bytes();
  DoneCallback done = m_Done;
  done(result);
}

void CFtpSession::FailLogin(const std::string& error) {
  // Broken is set first, so OnReceive stops handling further replies already read.
  m_Step = EStep::Broken;
  m_Data->Close();
  Close();
  ReadyCallback ready = m_Ready;
  if (ready) ready(false, error);
}

void CFtpSession::FailTransfer(const std::string& error) {
  m_Step = EStep::Broken;
  SXferResult result;
  // Bytes moved before the failure are still reported.
  result.m_Bytes = m_Data->Bytes();
  result.m_Error = error;
  m_Data->Close();
  Close();
  DoneCallback done = m_Done;
  if (done) done(result);
}
