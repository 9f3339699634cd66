// The start of a transfer (XmitFile and the three ways in: download, upload, listing from
// memory), ABOR and the operator's abort. The bytes themselves move in CDataSock. Main server
// thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "server/TransferRequest.h"
#include "server/UploadFile.h"

class CCntrSock;
class CDataSock;
class CFile;
class CUser;

// Starts `request` on `data`: opens the file, connects or waits for the passive connection, and
// replies 150. False when the transfer was not started.
bool XmitFile(CDataSock& data, STransferRequest request);

// The download's file opened for sending, on the disk path; nothing when it cannot be opened
// (the transfer's own open then names the failure).
std::unique_ptr<CFile> OpenDownloadFile(const std::string& diskPath);
// The resume offset is cleared afterwards, whatever the result. `opened`: the file already opened
// by OpenDownloadFile, or nothing to open it here.
bool StartDownload(CCntrSock& session, const std::string& localPath, int64_t size,
                   std::unique_ptr<CFile> opened = nullptr);
bool StartUpload(CCntrSock& session, const std::string& localPath, EUploadMode mode);
// A finished listing: sets the opening text from the LIST/NLST parameter and sends the text; the
// request text names the transfer in the log.
bool StartListingTransfer(CCntrSock& session, std::string listing, const std::string& requestText,
                          const std::string& lsParameter);

void OnAbor(CCntrSock& session, const std::string& parameter);
// By user handle; false when no such session.
bool OperatorAbort(uint32_t userHandle);

// The real disk path of a local path: the tree's mapping while a tree runs, else the path itself.
std::string RealPathOf(const CUser* user, const std::string& localPath);
// "ASCII NO-PRINT" or "BINARY"; "STREAM".
const char* XferTypeName(int transferType);
const char* XferModeName(int transferMode);
