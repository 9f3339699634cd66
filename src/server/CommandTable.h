// The two command tables of the control channel (verbs and SITE sub-commands) with the flags the
// generic checks read. Knows nothing of sessions; dispatch by id lives in CommandHandlers.
#pragma once
#include <string_view>

// Command ids; aliases share one.
constexpr int CMD_HELP = 2;
constexpr int CMD_NOOP = 3;
constexpr int CMD_QUIT = 4;
constexpr int CMD_USER = 5;
constexpr int CMD_PASS = 6;
constexpr int CMD_ACCT = 7;
constexpr int CMD_CWD = 8;
constexpr int CMD_CDUP = 9;
constexpr int CMD_SMNT = 10;
constexpr int CMD_REIN = 11;
constexpr int CMD_PORT = 12;
constexpr int CMD_PASV = 13;
constexpr int CMD_TYPE = 14;
constexpr int CMD_STRU = 15;
constexpr int CMD_MODE = 16;
constexpr int CMD_RETR = 17;
constexpr int CMD_STOR = 18;
constexpr int CMD_STOU = 19;
constexpr int CMD_APPE = 20;
constexpr int CMD_ALLO = 21;
constexpr int CMD_REST = 22;
constexpr int CMD_RNFR = 23;
constexpr int CMD_RNTO = 24;
constexpr int CMD_ABOR = 25;
constexpr int CMD_DELE = 26;
constexpr int CMD_RMD = 27;
constexpr int CMD_MKD = 28;
constexpr int CMD_PWD = 29;
constexpr int CMD_LIST = 30;
constexpr int CMD_NLST = 31;
constexpr int CMD_SITE = 32;
constexpr int CMD_SYST = 33;
constexpr int CMD_STAT = 34;
constexpr int CMD_SIZE = 35;
constexpr int CMD_SITE_MSG = 36;
constexpr int CMD_SITE_ICON = 37;
constexpr int CMD_SITE_CHOWN = 38;
constexpr int CMD_SITE_CHGRP = 39;
constexpr int CMD_SITE_CHMOD = 40;
constexpr int CMD_SITE_LN = 41;
constexpr int CMD_MDTM = 42;
constexpr int CMD_SITE_WHO = 43;
constexpr int CMD_SITE_MSGU = 44;
constexpr int CMD_SITE_SHUTDOWN = 45;
constexpr int CMD_SITE_DISABLE = 46;
constexpr int CMD_SITE_ENABLE = 47;
constexpr int CMD_SITE_KICK = 48;
constexpr int CMD_SITE_CLOSE = 49;
constexpr int CMD_SITE_OPEN = 50;
constexpr int CMD_SITE_ANON = 51;
constexpr int CMD_SITE_SHOW = 52;
constexpr int CMD_SITE_CHAT = 53;
constexpr int CMD_SITE_PASS = 54;

// One verb. A table is a constant array that ends with an entry whose name is empty.
struct SCommandEntry {
  const char* m_Name;              // upper case, compared exactly (may hold Telnet bytes)
  int m_Id;
  bool m_NeedsParameter;
  bool m_TakesNoParameter;
  int m_MinimumState;              // a session state value; 2 means logged in
  int m_MustFollow;                // 0, or the id the previous command must have had
  const SCommandEntry* m_SubTable; // where the parameter's first word is looked up next
  bool m_Implemented;
};

const SCommandEntry* CommandTable();
const SCommandEntry* SiteCommandTable();
bool IsSiteTable(const SCommandEntry* table);

// The entry named exactly `verb` in `table`, or null; the empty name never matches.
const SCommandEntry* FindCommand(const SCommandEntry* table, std::string_view verb);
