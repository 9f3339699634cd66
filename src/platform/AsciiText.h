// ASCII-only text helpers for every layer: names are byte strings and only A-Z fold, so a
// comparison never depends on the locale and the names stored in the account database and the
// ini files match the same way on every host. Pure functions; any thread.
#pragma once
#include <string>
#include <string_view>

namespace platform {

char FoldAscii(char c);   // A-Z to a-z; every other byte stays
char UpperAscii(char c);  // a-z to A-Z; every other byte stays
bool IsAsciiLetter(char c);
std::string LowerAscii(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Without the leading and trailing bytes that `blanks` holds.
std::string_view TrimAscii(std::string_view text, std::string_view blanks = " \t");

}  // namespace platform
