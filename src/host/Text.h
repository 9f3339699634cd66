// Small text helpers shared by every subsystem: ASCII case folding and comparison, trimming.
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
