// The one-shot listener of PASV: opens a port, answers 227, accepts the client's data connection
// into its linked data socket and ends itself.
#pragma once
#include "platform/AsyncSocket.h"

class CCntrSock;
class CDataSock;

// Owned by its session (its CDataPath); main server thread only. Ends through
// Destroy, which unlinks it from the session and from its data socket and deletes it after the
// current event.
class CUserLSock : public CAsyncSocket {
 public:
  CUserLSock(CReactor& reactor, CCntrSock& session);
  ~CUserLSock() override;

  // Opens the listener and replies 227, or replies 425 and destroys itself; false then.
  bool Prepere();
  void Destroy();
  void CloseNow();
  void Log(unsigned categories, const std::string& text) const;
  void LogSocketError(unsigned categories, const std::string& text) const;
  // The linked data socket is ending: the listener forgets it and ends too.
  void DataSockGone(const CDataSock& data);

 protected:
  void OnAccept(int errorCode) override;

 private:
  enum class EPortResult { Listening, CreateFailed, SelectFailed, ListenFailed };
  // Binds and listens on the next free passive port; only "address in use" moves on to another.
  EPortResult CreatePassivePort();
  void _OnAccept(int errorCode);
  // Takes the connection into the data socket; false when it was refused or failed.
  bool AcceptInto(CDataSock& data);
  std::string PassiveAddressText() const;

  CCntrSock& m_Session;
  CDataSock* m_DataSock = nullptr;  // the data socket the accepted connection goes into
  bool m_Destroyed = false;
};
