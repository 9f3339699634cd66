// One transfer as the command that starts it asks for it: what moves and which way, the session's
// transfer parameters and PORT text at that moment, and whose view of the tree names the file. The
// transfer engine (XmitFile) takes it whole; the session's later commands do not reach it.
#pragma once
#include <cstdint>
#include <string>

#include "server/SessionTransfer.h"
#include "server/UploadFile.h"

class CCntrSock;
class CUser;

struct STransferRequest {
  std::string m_Path;                 // the file in local form, or the request text of a listing
  bool m_Send = true;
  bool m_DeleteWhenDone = false;
  int64_t m_Size = 0;                 // a download's size
  bool m_FromMemory = false;          // m_Listing is the text to send
  std::string m_Listing;
  EUploadMode m_UploadMode = EUploadMode::Replace;
  STransferParameters m_Parameters;
  std::string m_PortText;
  const CUser* m_Account = nullptr;   // maps m_Path to its disk path while a tree runs
};

// A request that carries the session's transfer parameters, PORT text and account record.
STransferRequest SessionTransferRequest(const CCntrSock& session);
