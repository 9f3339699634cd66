// The command tables, one row per verb in the order HELP lists them.
#include "server/CommandTable.h"

namespace {

// Both flags are true and differ only by the column they fill: kParam goes in m_NeedsParameter,
// kNone in m_TakesNoParameter. No row sets both, and rows such as LIST, NLST and STOU leave both
// false.
constexpr bool kParam = true;     // needs a parameter
constexpr bool kNone = true;      // takes none
// Matches the 2 of m_MinimumState. Rows with 0 instead, such as USER, PASS, QUIT and SITE, are
// accepted before login.
constexpr int kLogin = 2;         // minimum state: logged in

// Reached only through the SITE row's m_SubTable, where the first word of the SITE parameter is
// looked up. SITE itself needs no login, so each row here carries its own minimum state: HELP and
// MSG have 0, the rest kLogin. The empty-name row ends the table for FindCommand and must stay
// last.
const SCommandEntry kSiteTable[] = {
    {"HELP", CMD_HELP, false, false, 0, 0, nullptr, true},
    {"ICON", CMD_SITE_ICON, false, kNone, kLogin, 0, nullptr, true},
    {"MSG", CMD_SITE_MSG, kParam, false, 0, 0, nullptr, true},
    {"CHOWN", CMD_SITE_CHOWN, kParam, false, kLogin, 0, nullptr, true},
    {"CHMOD", CMD_SITE_CHMOD, kParam, false, kLogin, 0, nullptr, true},
    {"LN", CMD_SITE_LN, kParam, false, kLogin, 0, nullptr, false},
    {"CHGRP", CMD_SITE_CHGRP, kParam, false, kLogin, 0, nullptr, true},
    {"WHO", CMD_SITE_WHO, false, kNone, kLogin, 0, nullptr, true},
    {"MSGU", CMD_SITE_MSGU, kParam, false, kLogin, 0, nullptr, true},
    {"SHUTDOWN", CMD_SITE_SHUTDOWN, false, kNone, kLogin, 0, nullptr, true},
    {"DISABLE", CMD_SITE_DISABLE, kParam, false, kLogin, 0, nullptr, true},
    {"ENABLE", CMD_SITE_ENABLE, kParam, false, kLogin, 0, nullptr, true},
    {"KICK", CMD_SITE_KICK, kParam, false, kLogin, 0, nullptr, true},
    {"CLOSE", CMD_SITE_CLOSE, false, kNone, kLogin, 0, nullptr, true},
    {"OPEN", CMD_SITE_OPEN, false, kNone, kLogin, 0, nullptr, true},
    {"ANON", CMD_SITE_ANON, kParam, false, kLogin, 0, nullptr, true},
    {"SHOW", CMD_SITE_SHOW, false, kNone, kLogin, 0, nullptr, true},
    {"CHAT", CMD_SITE_CHAT, kParam, false, kLogin, 0, nullptr, true},
    {"PASS", CMD_SITE_PASS, kParam, false, kLogin, 0, nullptr, true},
    {"", 0, false, false, 0, 0, nullptr, false},
};

// Aliases share an id (XCWD with CWD, XMKD with MKD, XPWD with PWD), so they reach one handler.
// RNTO names CMD_RNFR in m_MustFollow. The rows marked not implemented have no row in
// CommandHandlers either, so FindCommandHandler gives them OnNotBuiltYet. The empty-name row must
// stay last.
const SCommandEntry kTable[] = {
    {"HELP", CMD_HELP, false, false, 0, 0, nullptr, true},
    {"NOOP", CMD_NOOP, false, false, 0, 0, nullptr, true},
    {"QUIT", CMD_QUIT, false, false, 0, 0, nullptr, true},
    {"USER", CMD_USER, false, false, 0, 0, nullptr, true},
    {"PASS", CMD_PASS, false, false, 0, 0, nullptr, true},
    {"ACCT", CMD_ACCT, false, false, 0, 0, nullptr, false},
    {"CWD", CMD_CWD, kParam, false, kLogin, 0, nullptr, true},
    {"XCWD", CMD_CWD, kParam, false, kLogin, 0, nullptr, true},
    {"CDUP", CMD_CDUP, false, kNone, kLogin, 0, nullptr, true},
    {"XCUP", CMD_CDUP, false, kNone, kLogin, 0, nullptr, true},
    {"SMNT", CMD_SMNT, kParam, false, kLogin, 0, nullptr, false},
    {"REIN", CMD_REIN, false, kNone, 0, 0, nullptr, false},
    {"PORT", CMD_PORT, kParam, false, kLogin, 0, nullptr, true},
    {"PASV", CMD_PASV, false, kNone, kLogin, 0, nullptr, true},
    {"TYPE", CMD_TYPE, kParam, false, kLogin, 0, nullptr, true},
    {"STRU", CMD_STRU, kParam, false, kLogin, 0, nullptr, true},
    {"MODE", CMD_MODE, kParam, false, kLogin, 0, nullptr, true},
    {"RETR", CMD_RETR, kParam, false, kLogin, 0, nullptr, true},
    {"STOR", CMD_STOR, kParam, false, kLogin, 0, nullptr, true},
    {"STOU", CMD_STOU, false, false, kLogin, 0, nullptr, true},
    {"APPE", CMD_APPE, kParam, false, kLogin, 0, nullptr, true},
    {"ALLO", CMD_ALLO, kParam, false, kLogin, 0, nullptr, false},
    {"REST", CMD_REST, kParam, false, kLogin, 0, nullptr, true},
    {"RNFR", CMD_RNFR, kParam, false, kLogin, 0, nullptr, true},
    {"RNTO", CMD_RNTO, kParam, false, kLogin, CMD_RNFR, nullptr, true},
    {"ABOR", CMD_ABOR, false, kNone, kLogin, 0, nullptr, true},
    // Clients that send ABOR as urgent data put Telnet "interrupt process" and "data mark" first.
    {"\xFF\xF4\xF2" "ABOR", CMD_ABOR, false, kNone, kLogin, 0, nullptr, true},
    {"\xFF\xF4\xFF\xF2" "ABOR", CMD_ABOR, false, kNone, kLogin, 0, nullptr, true},
    {"DELE", CMD_DELE, kParam, false, kLogin, 0, nullptr, true},
    {"RMD", CMD_RMD, kParam, false, kLogin, 0, nullptr, true},
    {"XRMD", CMD_RMD, kParam, false, kLogin, 0, nullptr, true},
    {"MKD", CMD_MKD, kParam, false, kLogin, 0, nullptr, true},
    {"XMKD", CMD_MKD, kParam, false, kLogin, 0, nullptr, true},
    {"PWD", CMD_PWD, false, kNone, kLogin, 0, nullptr, true},
    {"XPWD", CMD_PWD, false, false, kLogin, 0, nullptr, true},
    {"LIST", CMD_LIST, false, false, kLogin, 0, nullptr, true},
    {"NLST", CMD_NLST, false, false, kLogin, 0, nullptr, true},
    {"SITE", CMD_SITE, kParam, false, 0, 0, kSiteTable, true},
    {"SYST", CMD_SYST, false, kNone, kLogin, 0, nullptr, true},
    {"STAT", CMD_STAT, false, false, kLogin, 0, nullptr, false},
    {"SIZE", CMD_SIZE, kParam, false, kLogin, 0, nullptr, true},
    {"MDTM", CMD_MDTM, kParam, false, kLogin, 0, nullptr, true},
    {"", 0, false, false, 0, 0, nullptr, false},
};

}  // namespace

const SCommandEntry* CommandTable() { return kTable; }
const SCommandEntry* SiteCommandTable() { return kSiteTable; }
// Compares addresses, so only the pointer SiteCommandTable returns counts; a copy of the table
// would not match.
bool IsSiteTable(const SCommandEntry* table) { return table == kSiteTable; }

// Walks from `table` up to the first empty name, so `table` must be non-null and must end in that
// row. The compare is exact and byte by byte, so the verb must already be upper-cased: "xcwd"
// finds nothing, while "XCWD" finds the row with CMD_CWD. An empty verb finds nothing, because the
// loop stops before it reaches the empty row.
const SCommandEntry* FindCommand(const SCommandEntry* table, std::string_view verb) {
  for (const SCommandEntry* entry = table; entry->m_Name[0] != '\0'; ++entry)
    if (verb == entry->m_Name) return entry;
  return nullptr;
}
