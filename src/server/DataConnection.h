// How a session comes to a data connection: PORT and PASV, the data socket for the next transfer,
// the active connect (from port 20 unless "Suspend port20"), dropping a pending passive socket,
// and the end of every data connection of a session. Main server thread only.
#pragma once
#include <string>

class CCntrSock;
class CDataSock;

void OnPort(CCntrSock& session, const std::string& parameter);
void OnPasv(CCntrSock& session, const std::string& parameter);

// The first passive data socket of the session that is not started (passive mode), or a new data
// socket (active mode); null after the 425 reply.
CDataSock* GetSockForXmit(CCntrSock& session);
// Starts the active connection of a data socket; false after its log line.
bool OpenConnection(CDataSock& data);
// With the passive flag set: destroys the first passive data socket that is not started.
void DropPendingPassiveSocket(CCntrSock& session);
void DestroyPassiveListener(CCntrSock& session);
// Session end: every data socket, newest first.
void DestroyDataSockets(CCntrSock& session);
// Creates a data socket at the head of the session's list.
CDataSock& NewDataSock(CCntrSock& session);

// The six numbers of a PORT text; false unless exactly "%d,%d,%d,%d,%d,%d" with each 0..255 and
// nothing but digits and commas.
bool ParsePortText(const std::string& text, int numbers[6]);
