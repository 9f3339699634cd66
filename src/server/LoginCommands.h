// USER, PASS and QUIT: bind a session to an account of the account database, in the fixed order of
// checks that decides which refusal a client sees and what the counters hold, and end a session.
// Main server thread.
#pragma once
#include <string>

class CCntrSock;

// User names and passwords must be shorter than this; longer ones are taken as attacks.
constexpr size_t LOGIN_MAX_TEXT = 32;

void OnUser(CCntrSock& session, const std::string& parameter);
void OnPass(CCntrSock& session, const std::string& parameter);
void OnQuit(CCntrSock& session, const std::string& parameter);
// The password worker's answer to the session's PASS (matches: the hash fits): the login goes on
// as it would have after a quick comparison.
void ContinuePass(CCntrSock& session, bool matches);
