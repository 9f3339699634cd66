// The listening socket of the control port: hands each waiting connection to the server.
// Owned by CFtpServer while on line; main server thread only.
#pragma once
#include "platform/AsyncSocket.h"

class CFtpServer;

class CLSock : public CAsyncSocket {
 public:
  CLSock(CReactor& reactor, CFtpServer& server) : CAsyncSocket(reactor), m_Server(server) {}

 protected:
  void OnAccept(int errorCode) override;

 private:
  CFtpServer& m_Server;
};
