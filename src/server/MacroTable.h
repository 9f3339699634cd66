// The reply macros ("[$name]" in a reply text): names, ids and the descriptions the message editor
// shows. Values are the session's business (SessionMacros).
#pragma once
#include <string>
#include <string_view>

constexpr int MACRO_USER = 0;
constexpr int MACRO_ORIGIN = 1;
constexpr int MACRO_ULCOUNT = 2;
constexpr int MACRO_DLCOUNT = 3;
constexpr int MACRO_UDRESTRICTIONS = 4;
constexpr int MACRO_DLRATIO = 5;
constexpr int MACRO_ULRATIO = 6;
constexpr int MACRO_CREDIT = 7;
constexpr int MACRO_ULCTYPE = 8;
constexpr int MACRO_ULCOUNTTRASH = 9;
constexpr int MACRO_IDLETIME = 10;
constexpr int MACRO_UNIQUEFILEOPTION = 11;
constexpr int MACRO_PROGRAMNAME = 12;
constexpr int MACRO_PROGRAMVERSION = 13;
constexpr int MACRO_PRGCOPYRIGHT = 14;
constexpr int MACRO_SYSTEMNAME = 15;
constexpr int MACRO_OSNAME = 16;
constexpr int MACRO_EMAIL = 17;
constexpr int MACRO_RESTRICTIONS = 18;
constexpr int MACRO_USERSONLINE = 19;
constexpr int MACRO_MAXUSERS = 20;
constexpr int MACRO_ANONSONLINE = 21;
constexpr int MACRO_MAXANONS = 22;
constexpr int MACRO_DISKFREE = 23;
constexpr int MACRO_DIRMSG = 24;
constexpr int MACRO_CURDIR = 25;

struct SMacroEntry {
  const char* m_Name;
  int m_Id;
  const char* m_Description;
};

// The entry whose name equals `name` exactly (case matters), or null.
const SMacroEntry* FindMacro(std::string_view name);
// One line per macro, "[$%s] %s" CR LF, in table order: the message editor's list.
std::string MacroEditorText();
