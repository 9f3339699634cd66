// One row per command id that has a handler; the table is small, so a linear search is enough.
#include "server/CommandHandlers.h"

#include "server/BasicCommands.h"
#include "server/CntrSock.h"
#include "server/CommandTable.h"
#include "server/DataConnection.h"
#include "server/DirectoryCommands.h"
#include "server/FileCommands.h"
#include "server/ListCommands.h"
#include "server/LoginCommands.h"
#include "server/TransferCommands.h"
#include "server/TransferParameters.h"
#include "server/XmitFile.h"

namespace {

struct SHandlerRow {
  int m_Id;
  CommandHandler m_Handler;
};

const SHandlerRow kHandlers[] = {
    {CMD_HELP, &OnHelp},
    {CMD_NOOP, &OnNoop},
    {CMD_QUIT, &OnQuit},
    {CMD_USER, &OnUser},
    {CMD_PASS, &OnPass},
    {CMD_CWD, &OnCwd},
    {CMD_CDUP, &OnCdup},
    {CMD_PORT, &OnPort},
    {CMD_PASV, &OnPasv},
    {CMD_TYPE, &OnType},
    {CMD_STRU, &OnStru},
    {CMD_MODE, &OnMode},
    {CMD_RETR, &OnRetr},
    {CMD_STOR, &OnStor},
    {CMD_STOU, &OnStou},
    {CMD_APPE, &OnAppe},
    {CMD_REST, &OnRest},
    {CMD_RNFR, &OnRnfr},
    {CMD_RNTO, &OnRnto},
    {CMD_ABOR, &OnAbor},
    {CMD_DELE, &OnDele},
    {CMD_RMD, &OnRmd},
    {CMD_MKD, &OnMkd},
    {CMD_PWD, &OnPwd},
    {CMD_LIST, &OnList},
    {CMD_NLST, &OnNlst},
    {CMD_SYST, &OnSyst},
    {CMD_SIZE, &OnSize},
    {CMD_MDTM, &OnMdtm},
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
