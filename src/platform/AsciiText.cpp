/*
 * Byte-wise ASCII helpers: only A-Z and a-z change case, and every other byte, including those at
 * 0x80 and above, passes through. Results therefore never depend on the locale.
 */
#include "platform/AsciiText.h"

namespace platform {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Differing lengths never match, and no bytes are compared.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::string_view TrimAscii(std::string_view text, std::string_view blanks) {
  size_t first = text.find_first_not_of(blanks);
  // All-blank or empty input gives an empty view.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  // The result views the caller's text and lives only as long as that storage.
  return text.substr(first, last - first + 1);
}

}  // namespace platform
