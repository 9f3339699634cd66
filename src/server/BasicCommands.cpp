// HELP lists every row of the command table, the Telnet-prefixed ABOR rows included, exactly as
// they are stored; HELP SITE lists the SITE permission list with its help texts.
#include "server/BasicCommands.h"

#include "host/Log.h"
#include "host/Options.h"
#include "host/ProcessState.h"
#include "host/Text.h"
#include "server/CntrSock.h"
#include "server/CommandTable.h"

namespace {
constexpr int kHelpEntriesPerLine = 9;
}

std::string HelpText() {
  std::string text = "The following commands are recognized (* == unimplemented)\n";
  int onLine = 0;
  for (const SCommandEntry* entry = CommandTable(); entry->m_Name[0] != '\0'; ++entry) {
    text += StringPrintf("%c%-4s  ", entry->m_Implemented ? ' ' : '*', entry->m_Name);
    // A full line ends here; the last, shorter line is ended by the trailer's line break.
    if (++onLine == kHelpEntriesPerLine) {
      text += '\n';
      onLine = 0;
    }
  }
  text += StringPrintf("\nDirect any comments about %s to %s [sysmsg7.txt]", PROGRAM_NAME, MAINTAINER_ADDRESS);
  return text;
}

std::string HelpSiteText() {
  std::string text = "Supported SITE commands. Some commands are restricted.\n\n";
  for (const SSiteCommandEntry& entry : Options().m_Site.Entries()) text += entry.m_HelpText + "\n\n";
  return text;
}

void OnHelp(CCntrSock& session, const std::string& parameter) {
  if (EqualNoCase(parameter, "SITE"))
    session.SendCtrlMsg(0, 214, HelpSiteText());
  else
    session.SendCtrlMsg(0, 214, HelpText());
}

void OnNoop(CCntrSock& session, const std::string&) { session.SendCtrlMsg(0, 200, "Command okay."); }
