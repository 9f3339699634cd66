// The accept path itself lives in CFtpServer, which owns the session list it fills.
#include "server/LSock.h"

#include "server/FtpServer.h"
#include "server/Guarded.h"

void CLSock::OnAccept(int errorCode) {
  (void)errorCode;
  FTP_GUARDED("CLSock::OnAccept", m_Server.OnAccept());
}
