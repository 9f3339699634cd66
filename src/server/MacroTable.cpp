// The macro table in the order the message editor lists it.
#include "server/MacroTable.h"

#include "host/Log.h"

namespace {

// Each entry's id equals its index, 0 to 25. The names are lowercase and distinct, so at most one
// entry matches any name.
const SMacroEntry kMacros[] = {
    {"user", MACRO_USER, "Username of the current user."},
    {"origin", MACRO_ORIGIN, "IP address of the current user."},
    {"ulcount", MACRO_ULCOUNT, "Upload counter of the current user."},
    {"dlcount", MACRO_DLCOUNT, "Download counter of the current user"},
    {"udrestrictions", MACRO_UDRESTRICTIONS, "Are Upload/Download restrictions enabled?"},
    {"dlratio", MACRO_DLRATIO, "Download ratio (files to get for each n upload)."},
    {"ulratio", MACRO_ULRATIO, "Upload ratio (files to upload for each n get)."},
    {"credit", MACRO_CREDIT, "Credit - bytes/files available for download."},
    {"ulctype", MACRO_ULCTYPE, "Up/Download ratio type - file(s) or Kb."},
    {"ulcounttrash", MACRO_ULCOUNTTRASH, "Will the upload counter be reset at logout?"},
    {"idletime", MACRO_IDLETIME, "Idle time limit in minutes."},
    {"uniquefileoption", MACRO_UNIQUEFILEOPTION, "Is upload of existing files denied?"},
    {"programname", MACRO_PROGRAMNAME, "Name of the FTP daemon software."},
    {"programversion", MACRO_PROGRAMVERSION, "Version of the FTP daemon software."},
    {"prgcopyright", MACRO_PRGCOPYRIGHT, "Copyright notification of the FTP daemon software"},
    {"systemname", MACRO_SYSTEMNAME, "The name you have chosen for your site."},
    {"osname", MACRO_OSNAME, "The name of the operating system (Win95, NT etc...)"},
    {"email", MACRO_EMAIL, "Email address of the system administrator."},
    {"restrictions", MACRO_RESTRICTIONS, "File system restrictions appliy/do not apply."},
    {"usersonline", MACRO_USERSONLINE, "Users currently online."},
    {"maxusers", MACRO_MAXUSERS, "Max number of users online."},
    {"anonsonline", MACRO_ANONSONLINE, "Anonymous users currently online."},
    {"maxanons", MACRO_MAXANONS, "Max number of anonymous users online."},
    {"diskfree", MACRO_DISKFREE, "Free disk space in the current directory."},
    {"dirmsg", MACRO_DIRMSG, "Directory change message"},
    {"curdir", MACRO_CURDIR, "Users current directory"},
};

}  // namespace

// Linear search through the table. Because the comparison is exact, "[$User]" finds nothing and
// the caller gets null.
const SMacroEntry* FindMacro(std::string_view name) {
  for (const SMacroEntry& entry : kMacros)
    if (name == entry.m_Name) return &entry;
  return nullptr;
}

// Each line ends with CR LF. The names and descriptions are inserted as they are, so the editor
// shows exactly the table's text.
std::string MacroEditorText() {
  std::string text;
  for (const SMacroEntry& entry : kMacros)
    text += StringPrintf("[$%s] %s%c%c", entry.m_Name, entry.m_Description, '\r', '\n');
  return text;
}
