// What a session has moved since it began: files and kilobytes each way, and the newest transfer
// lines. The data socket of a completed transfer adds to them; SITE and the macros read them.
#pragma once
#include <cstdint>

#include "server/TransferHistory.h"

struct SSessionCounters {
  int64_t m_UploadedFiles = 0;
  int64_t m_DownloadedFiles = 0;
  int64_t m_UploadedKbytes = 0;
  int64_t m_DownloadedKbytes = 0;
  CTransferHistory m_History;     // the newest "Get ..."/"Put ..." lines
};
