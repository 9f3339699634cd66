// Small text helpers shared by every subsystem: ASCII case folding and comparison, trimming, and the
// control-byte test and escape that keep names from forging lines.
#pragma once
#include <string>
#include <string_view>

char ToLowerAscii(char c);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, folding ASCII letters to lower case.
int CompareNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Without leading and trailing blanks, tabs, CR and LF.
std::string Trim(std::string_view text);

// Control bytes are 0x00-0x1F and 0x7F. A name holding one could end a line of a listing or a log
// and start a forged one, or drive the terminal an operator reads the log in.
bool IsControlByte(char c);
bool HasControlBytes(std::string_view text);
// Every control byte replaced by "?", one for one (so listing columns keep their width); with
// keepTabs a tab stays, as in log lines, whose own texts use it.
std::string EscapeControlBytes(std::string_view text, bool keepTabs = false);
