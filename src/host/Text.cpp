// ASCII-only on purpose, on the platform's folding (platform/AsciiText.h): names are byte strings
// and only A-Z fold, so a comparison never depends on the locale.
#include "host/Text.h"

#include "platform/AsciiText.h"

// Bytes outside A-Z, including those at 0x80 and above, come back unchanged.
char ToLowerAscii(char c) { return platform::FoldAscii(c); }

std::string ToLowerAscii(std::string_view text) { return platform::LowerAscii(text); }

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = platform::UpperAscii(c);
  return out;
}

// Folded bytes are compared as unsigned, so bytes at 0x80 and above sort after ASCII. "abc" vs
// "ABd" gives -1, and on a shared prefix the shorter sorts first, so "ab" < "abc".
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(ToLowerAscii(a[i]));
    unsigned char y = static_cast<unsigned char>(ToLowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The length test skips the byte loop when sizes differ.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// An empty prefix always matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// An all-blank input gives an empty string.
std::string Trim(std::string_view text) { return std::string(platform::TrimAscii(text, " \t\r\n")); }

bool IsControlByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // DEL (0x7F) counts alongside 0x00-0x1F; 0x80-0x9F do not.
  return u < 0x20 || u == 0x7F;
}

bool HasControlBytes(std::string_view text) {
  for (char c : text)
    if (IsControlByte(c)) return true;
  return false;
}

std::string EscapeControlBytes(std::string_view text, bool keepTabs) {
  std::string out(text);
  for (char& c : out)
    if (IsControlByte(c) && !(keepTabs && c == '\t')) c = '?';
  return out;
}
