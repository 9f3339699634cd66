// The settings a session carries into its next transfer: TYPE, STRU, MODE, REST, APPE and the
// opening text. Command handlers of the session change them; a transfer takes a copy when it
// starts, so a later command never changes a transfer under way.
#pragma once
#include <cstdint>
#include <string>

struct STransferParameters {
  int m_Type = 0;                 // 0: ASCII non-print (TT_*)
  int m_Structure = 0;            // 0: file, the only one
  int m_Mode = 0;                 // 0: stream, the only one (TM_*)
  // Clients resume with REST before RETR or STOR, so the offset survives PORT and PASV; any other
  // command clears it. 0: none pending.
  int64_t m_ResumeOffset = 0;
  bool m_Append = false;          // set by APPE until the upload starts
  bool m_FreeFile = false;        // the RETR in progress is a free download
  std::string m_Status;           // the text of the 150 reply that opens the transfer
  std::string m_LsParameter;      // the argument of the LIST/NLST waiting for its text
};
