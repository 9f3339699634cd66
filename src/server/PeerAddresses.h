// The two ends of a session's control connection and the client's host name. The server sets
// them at accept and when the reverse look-up ends; everything else only reads them.
#pragma once
#include <string>

struct SPeerAddresses {
  std::string m_RemoteAddress = "unknown";
  std::string m_LocalAddress;
  std::string m_HostName;         // the reverse look-up's result; empty until known
};
