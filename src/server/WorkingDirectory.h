// Where a session stands in the file tree: the current directory as the client sees it and in
// local form, and the source an RNFR remembered. CWD, CDUP, the login and RNFR/RNTO change them.
#pragma once
#include <string>

struct SWorkingDirectory {
  std::string m_Current;          // as the client sees it
  std::string m_CurrentLocal;     // empty until login
  std::string m_RenameSource;     // local path remembered by RNFR
};
