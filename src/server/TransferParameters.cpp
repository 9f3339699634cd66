// Only the first characters of a parameter count, as clients have always been answered; what
// follows them is ignored.
#include "server/TransferParameters.h"

#include <cstdlib>

#include "host/Log.h"
#include "host/Options.h"
#include "host/ProcessState.h"
#include "server/CntrSock.h"
#include "server/ReplyExpander.h"

namespace {

// The character at i, or NUL past the end: the checks read the parameter as a C string would.
char At(const std::string& text, size_t i) { return i < text.size() ? text[i] : '\0'; }

// Parameter "A" alone, or any text whose second character is not a blank, gets Non-Print as the
// default with a 200 reply. "A N" and "A n" select Non-Print explicitly. Any other format letter
// after the blank, such as "A T", gets 504 and leaves the type as it was.
void TypeAscii(CCntrSock& session, const std::string& parameter) {
  if (At(parameter, 1) != ' ') {
    session.Transfer().m_Type = TT_ASCII_NON_PRINT;
    session.SendCtrlMsg(EXPAND_NORMAL, 200,
                        "Type is ASCII (No subclass parameter defined, Non-Print used as default.)");
    return;
  }
  char format = At(parameter, 2);
  if (format != 'N' && format != 'n') {
    session.SendCtrlMsg(EXPAND_NORMAL, 504, "Command not implemended for that parameter.");
    return;
  }
  session.Transfer().m_Type = TT_ASCII_NON_PRINT;
  session.SendCtrlMsg(EXPAND_NORMAL, 200, "Type is ASCII Non-Print");
}

// The byte size is read as a number the way atoi reads it: blanks first, then digits.
void TypeLocalByte(CCntrSock& session, const std::string& parameter) {
  // The number is read from the character after the L. "L 8" and "L8" both read 8 and get 200,
  // while "L 7" reads 7 and gets 504. A bare "L" reads 0 from the terminating NUL and gets 504.
  // The transfer type is never changed here.
  if (std::strtol(parameter.c_str() + 1, nullptr, 10) != 8) {
    session.SendCtrlMsg(EXPAND_NORMAL, 504, "Command not implemended for that parameter.");
    return;
  }
  session.SendCtrlMsg(EXPAND_NORMAL, 200, "Byte length is 8 bit");
}

}  // namespace

// Any type other than TT_BINARY is named "ASCII NO-PRINT".
const char* TransferTypeName(int transferType) {
  return transferType == TT_BINARY ? "BINARY" : "ASCII NO-PRINT";
}

const char* TransferModeName(int transferMode) { return transferMode == TM_BLOCK ? "BLOCK" : "STREAM"; }

void OnType(CCntrSock& session, const std::string& parameter) {
  // An empty parameter reads as NUL at index 0, so it gets 501 rather than 504.
  switch (At(parameter, 0)) {
    case '\0':
      session.SendCtrlMsg(EXPAND_NORMAL, 501, "Syntax error. Need parameter(s) for TYPE command.");
      return;
    case 'A':
    case 'a':
      TypeAscii(session, parameter);
      return;
    case 'I':
    case 'i':
      session.Transfer().m_Type = TT_BINARY;
      session.SendCtrlMsg(EXPAND_NORMAL, 200, "Type is Image (Binary)");
      return;
    case 'L':
    case 'l':
      TypeLocalByte(session, parameter);
      return;
    default:
      session.SendCtrlMsg(EXPAND_NORMAL, 504, "Command not implemended for that parameter.");
  }
}

void OnStru(CCntrSock& session, const std::string& parameter) {
  // Only an uppercase 'F' is accepted here, unlike TYPE and MODE, which also accept lowercase
  // letters. The structure is stored as 0.
  if (At(parameter, 0) != 'F') {
    session.SendCtrlMsg(EXPAND_NORMAL, 504, "Command not implemended for that parameter.");
    return;
  }
  session.Transfer().m_Structure = 0;
  session.SendCtrlMsg(EXPAND_NORMAL, 200, "Structure set to FILE.");
}

void OnMode(CCntrSock& session, const std::string& parameter) {
  char mode = At(parameter, 0);
  // Only stream mode can be set by this command, so TM_BLOCK is never stored here.
  if (mode != 'S' && mode != 's') {
    session.SendCtrlMsg(EXPAND_NORMAL, 504, "Command not implemended for that parameter.");
    return;
  }
  session.Transfer().m_Mode = TM_STREAM;
  session.SendCtrlMsg(EXPAND_NORMAL, 200, "Mode set to STREAM.");
}

void OnSyst(CCntrSock& session, const std::string&) {
  if (Options().m_SystResponse) {
    session.SendCtrlMsg(EXPAND_NORMAL, 215, "UNIX Type: L8");
    return;
  }
  session.SendCtrlMsg(EXPAND_NORMAL, 215, StringPrintf("%s (%s %s %s)", ProcessState().m_OsName.c_str(), PROGRAM_NAME,
                                           PROGRAM_VERSION, PROGRAM_COPYRIGHT));
}
