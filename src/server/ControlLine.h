// Splits one received control line into verb and parameter, as the command reader does before the
// table look-up; knows nothing of tables or sessions.
#pragma once
#include <string>
#include <string_view>

struct SControlLine {
  bool m_VerbOk = false;   // false: the verb is longer than 8 characters or ends in another byte
  std::string m_Verb;      // upper-cased (ASCII); on failure the first word, for the log line
  std::string m_Parameter; // up to the first CR, LF or NUL; never trimmed
};

// `line` starts at the verb; bytes past its end read as NUL. The verb scan upper-cases the first
// byte and at most 8 more, stopping at white space or NUL; the byte where it stops must be NUL, CR,
// LF or a blank. Only a blank is followed by a parameter.
SControlLine ScanControlLine(std::string_view line);
