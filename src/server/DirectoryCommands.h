// CWD/XCWD, CDUP/XCUP, PWD/XPWD, MKD/XMKD and RMD/XRMD: moving around and creating and removing
// directories. Paths go through GetPath; creation and removal through the tree operations, which
// act on the plain disk while no tree runs.
#pragma once
#include <string>

class CCntrSock;

void OnCwd(CCntrSock& session, const std::string& parameter);
void OnCdup(CCntrSock& session, const std::string& parameter);
void OnPwd(CCntrSock& session, const std::string& parameter);
void OnMkd(CCntrSock& session, const std::string& parameter);
void OnRmd(CCntrSock& session, const std::string& parameter);
