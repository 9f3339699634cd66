// Process-wide facts set once at start-up and read by many parts of the server.
#pragma once
#include <string>

inline constexpr const char* PROGRAM_NAME = "ZARN-DOZI";
inline constexpr const char* PROGRAM_VERSION = "1.67-04";
inline constexpr const char* PROGRAM_COPYRIGHT = "Copyright (C) 2026 the Zarn FTP Daemon developers";

struct SProcessState {
  std::string m_OsName = "UNKNOWN"; // shown by the osname macro and in the start line
  bool m_Quiet = false;
  bool m_DesktopMode = true;
  bool m_ServiceMode = false;
  bool m_ShutdownRequested = false; // SITE SHUTDOWN or a stop from the service frame
};

SProcessState& ProcessState();
