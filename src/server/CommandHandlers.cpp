// One row per command id that has a handler; the table is small, so a linear search is enough.
#include "server/CommandHandlers.h"

#include "server/BasicCommands.h"
#include "server/CntrSock.h"
#include "server/CommandTable.h"

namespace {

struct SHandlerRow {
  int m_Id;
  CommandHandler m_Handler;
};

const SHandlerRow kHandlers[] = {
    {CMD_HELP, &OnHelp},
    {CMD_NOOP, &OnNoop},
};

// Commands whose handlers are not built yet answer as unimplemented ones do.
void OnNotBuiltYet(CCntrSock& session, const std::string&) {
  session.SendCtrlMsg(0, 502, "Command not implemented.");
}

}  // namespace

CommandHandler FindCommandHandler(int commandId) {
  for (const SHandlerRow& row : kHandlers)
    if (row.m_Id == commandId) return row.m_Handler;
  return &OnNotBuiltYet;
}
