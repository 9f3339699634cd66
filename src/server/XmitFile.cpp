// Starting a transfer in its fixed steps, and stopping all of a session's transfers (ABOR, the
// operator's abort).
#include "server/XmitFile.h"

#include <memory>
#include <vector>

#include "accounts/TreeOperations.h"
#include "host/Log.h"
#include "host/Options.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "server/CntrSock.h"
#include "server/DataConnection.h"
#include "server/DataSock.h"
#include "server/FtpServer.h"
#include "server/ReplyExpander.h"
#include "server/UploadFile.h"

namespace {

// With the write-protect option on, other openers may not write the file while it is being sent;
// with it off, nothing is denied to them.
bool OpenForSending(CFile& file, const std::string& path) {
  unsigned share = Options().m_WriteProtectOnOpen ? CFile::shareDenyWrite : CFile::shareDenyNone;
  return file.Open(path, CFile::modeRead | share);
}

// Opens a download (unless RETR opened it already) and sets it at its resume offset.
ETransferOpen OpenDownload(CFile& file, const std::string& path, int64_t resumeOffset) {
  // A file RETR already opened is used as it stands, and only a closed one is opened here. A zero
  // offset needs no positioning and gives Opened at once; any other offset goes to
  // PositionAtResumeOffset, whose result is returned unchanged.
  if (!file.IsOpen() && !OpenForSending(file, path)) return ETransferOpen::OpenFailed;
  return resumeOffset == 0 ? ETransferOpen::Opened : PositionAtResumeOffset(file, resumeOffset);
}

// Opens the file of a data socket as its direction wants; anything but Opened after its reply.
ETransferOpen OpenTransferFile(CDataSock& data) {
  CCntrSock& session = data.Session();
  ETransferOpen result;
  // A download reuses or creates a CFile, and an upload builds a CUploadFile opened in the
  // socket's upload mode at the resume offset. Either object goes to the data socket only on
  // Opened; otherwise the unique_ptr frees it when this function returns.
  if (data.IsSend()) {
    // RETR may have opened the file already, to take its size from the open descriptor.
    std::unique_ptr<CFile> file = data.TakeFile();
    if (!file) file = std::make_unique<CFile>();
    result = OpenDownload(*file, data.FilePath(), data.Parameters().m_ResumeOffset);
    if (result == ETransferOpen::Opened) data.HoldFile(std::move(file));
  } else {
    auto upload = std::make_unique<CUploadFile>();
    result = upload->Open(data.FilePath(), data.UploadMode(), data.Parameters().m_ResumeOffset);
    if (result == ETransferOpen::Opened) data.HoldUpload(std::move(upload));
  }
  // Picked before the switch so that OpenFailed and SeekFailed both fall through to the single 453
  // reply below.
  const char* failed = data.IsSend() ? "Failed to open file for read. Connection closed."
                                   : "Failed to open file for write. Connection closed.";
  switch (result) {
    case ETransferOpen::Opened:
      return result;
    case ETransferOpen::OpenFailed:
      data.LogSocketError(LC_WARNING, "XmitFile(): CreateFile(read) failed.");
      break;
    case ETransferOpen::SeekFailed:
      data.Log(LC_WARNING, StringPrintf("XmitFile(): Seek() failed. (%d)", platform::GetLastFsError()));
      break;
    // This case sends its own 451 and returns before the shared 453, so the client gets one reply
    // for the failure.
    case ETransferOpen::ResumePastEnd:
      // Resuming past the end would send nothing and call it the rest, or leave a hole before
      // the client's bytes.
      session.SendCtrlMsg(EXPAND_NORMAL, 451, "Failed to resume at virtual file. Connection closed.");
      data.Log(LC_DEBUG, StringPrintf("XmitFile(): Resume offset %lld is past the end of the file.",
                                      static_cast<long long>(data.Parameters().m_ResumeOffset)));
      return result;
  }
  session.SendCtrlMsg(EXPAND_NORMAL, 453, failed);
  if (data.IsSend()) session.DataPath().m_Passive = false;
  return result;
}

// The transfers to stop, taken first: destroying one changes the session's list.
std::vector<CDataSock*> DataSocketsOf(CCntrSock& session) {
  // Only the raw pointers are copied, and the live list is never iterated while sockets are being
  // destroyed.
  std::vector<CDataSock*> sockets;
  for (const auto& data : session.DataPath().Sockets()) sockets.push_back(data.get());
  return sockets;
}

// Ends every data connection of the session: the pending passive one, then each data socket with
// its F line and, where a client is connected to it, the 426 reply.
void AbortTransfers(CCntrSock& session, const char* logText, const char* replyText) {
  DropPendingPassiveSocket(session);
  for (CDataSock* data : DataSocketsOf(session)) {
    data->Log(LC_FILE, logText);
    // The 426 goes only to sockets that have a connection; a socket still waiting for one is
    // logged and destroyed without a reply.
    if (data->HasConnection()) session.SendCtrlMsg(EXPAND_NORMAL, 426, replyText);
    data->Destroy();
  }
}

}  // namespace

const char* XferTypeName(int transferType) { return transferType == 0 ? "ASCII NO-PRINT" : "BINARY"; }
const char* XferModeName(int transferMode) { return transferMode == 0 ? "STREAM" : "BLOCK"; }

// With no tree running, or when the tree maps the path to an empty string, the local path itself
// is returned.
std::string RealPathOf(const CUser* user, const std::string& localPath) {
  CTreeOperations& tree = TreeOperations();
  if (!tree.IsTreeRunning()) return localPath;
  std::string real = tree.MapToDiskPath(user, localPath);
  return real.empty() ? localPath : real;
}

// Carries the session's transfer parameters, port text and account; callers then fill in the path,
// size and direction.
STransferRequest SessionTransferRequest(const CCntrSock& session) {
  STransferRequest request;
  request.m_Parameters = session.Transfer();
  request.m_PortText = session.DataPath().m_PortText;
  request.m_Account = session.User();
  return request;
}

// SetUpTransfer must run before OpenTransferFile, which reads the file path, direction and resume
// offset back from the data socket.
bool XmitFile(CDataSock& data, STransferRequest request) {
  CCntrSock& session = data.Session();
  bool send = request.m_Send;
  bool fromMemory = request.m_FromMemory;
  // A listing from memory keeps the request path as its name in the log; every other path is
  // mapped to disk.
  std::string filePath = fromMemory ? request.m_Path : RealPathOf(request.m_Account, request.m_Path);
  session.SetState(send ? SS_DOWNLOAD : SS_UPLOAD);
  data.SetUpTransfer(std::move(request), std::move(filePath));
  ETransferOpen opened = fromMemory ? ETransferOpen::Opened : OpenTransferFile(data);
  if (opened == ETransferOpen::ResumePastEnd) {
    data.Destroy();
    return false;
  }
  // With a connection already up, a failed open closes and destroys the socket. Without one,
  // MarkOpenFailed records the failure and the steps below still run, so an active connection may
  // be opened before the check further down returns false without a 150.
  if (opened != ETransferOpen::Opened) {
    if (data.HasConnection()) {
      data.CloseNow();
      data.Destroy();
      return false;
    }
    data.MarkOpenFailed();
  }
  // A listing from memory has no file to position, so any nonzero resume offset ends the transfer
  // with 451.
  if (fromMemory && data.Parameters().m_ResumeOffset != 0) {
    session.SendCtrlMsg(EXPAND_NORMAL, 451, "Failed to resume at virtual file. Connection closed.");
    data.Log(LC_DEBUG, "Failed to resume at virtual file. Connection closed.");
    data.Destroy();
    return false;
  }
  // A passive socket waits for the client to connect; an active one not yet connected is connected
  // here, and failure replies 425.
  if (!data.IsPassive() && !data.IsConnected() && !OpenConnection(data)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 425, "Failed to open data connection");
    data.Destroy();
    return false;
  }
  if (data.OpenFailed()) return false;
  // The 150 text is the transfer's status string; for listings StartListingTransfer has just set
  // it.
  session.SendCtrlMsg(EXPAND_RAW, 150, data.Parameters().m_Status);
  data.BeginTransfer();
  return true;
}

// Null when the open fails; the caller can still pass that null to StartDownload, whose transfer
// then opens the file itself and reports the failure.
std::unique_ptr<CFile> OpenDownloadFile(const std::string& diskPath) {
  auto file = std::make_unique<CFile>();
  if (!OpenForSending(*file, diskPath)) return nullptr;
  return file;
}

bool StartDownload(CCntrSock& session, const std::string& localPath, int64_t size, std::unique_ptr<CFile> opened) {
  CDataSock* data = GetSockForXmit(session);
  bool started = false;
  if (data) {
    if (opened) data->HoldFile(std::move(opened));
    STransferRequest request = SessionTransferRequest(session);
    request.m_Path = localPath;
    request.m_Size = size;
    started = XmitFile(*data, std::move(request));
  }
  // SessionTransferRequest copied the offset into the request, so clearing it here leaves the next
  // command starting at zero, even when no data socket was found.
  session.Transfer().m_ResumeOffset = 0;
  return started;
}

bool StartUpload(CCntrSock& session, const std::string& localPath, EUploadMode mode) {
  CDataSock* data = GetSockForXmit(session);
  bool started = false;
  if (data) {
    STransferRequest request = SessionTransferRequest(session);
    request.m_Path = localPath;
    request.m_Send = false;
    request.m_UploadMode = mode;
    started = XmitFile(*data, std::move(request));
  }
  session.Transfer().m_ResumeOffset = 0;
  return started;
}

bool StartListingTransfer(CCntrSock& session, std::string listing, const std::string& requestText,
                          const std::string& lsParameter) {
  // For example, type 0 with an empty parameter gives "Opening ASCII NO-PRINT mode data connection
  // for ls -l.".
  session.Transfer().m_Status = StringPrintf("Opening %s mode data connection for ls %s.",
                                          XferTypeName(session.Transfer().m_Type),
                                          lsParameter.empty() ? "-l" : lsParameter.c_str());
  CDataSock* data = GetSockForXmit(session);
  if (!data) return false;
  STransferRequest request = SessionTransferRequest(session);
  request.m_Path = requestText;
  // The size is the listing's byte count; m_FromMemory makes XmitFile skip path mapping and the
  // file open.
  request.m_Size = static_cast<int64_t>(listing.size());
  request.m_FromMemory = true;
  request.m_Listing = std::move(listing);
  return XmitFile(*data, std::move(request));
}

void OnAbor(CCntrSock& session, const std::string&) {
  AbortTransfers(session, "ABOR command received. Xfer aborted.", "Transfer aborted. Data connection closed.");
  // The 226 comes after any 426 replies sent while the transfers were being ended.
  session.SendCtrlMsg(EXPAND_NORMAL, 226, "Abort successful");
}

bool OperatorAbort(uint32_t userHandle) {
  CFtpServer* server = CFtpServer::Instance();
  // False when no server instance exists or no session has this handle; unlike ABOR, no 226 is
  // sent.
  CCntrSock* session = server ? server->FindSession(userHandle) : nullptr;
  if (!session) return false;
  AbortTransfers(*session, "Operator inerrupted transfer. Xfer aborted.",
                 "The transfer was aborted by the system operator. Data connection closed.");
  return true;
}
