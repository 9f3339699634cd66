// LIST and NLST on the main thread: the option string, the split into directory and pattern, the
// path check, the request to a listing worker; and the hand-back of a finished listing
// (WM_LS_DONE) to its session, which sends it from memory. Main server thread only.
#pragma once
#include <string>

class CCntrSock;
struct SMessage;

void OnList(CCntrSock& session, const std::string& parameter);
void OnNlst(CCntrSock& session, const std::string& parameter);
// A WM_LS_DONE message: the listing goes to its session when that is still there, else nowhere.
void OnLsDone(SMessage& msg);

// What LIST/NLST make of their argument before any path is resolved.
struct SLsArgument {
  std::string m_Options = "-";  // "-", the client's letters, and "l" for LIST
  std::string m_Directory;      // empty: the current directory
  std::string m_Pattern;        // empty: none
};
SLsArgument SplitLsArgument(const std::string& parameter, bool isList);
