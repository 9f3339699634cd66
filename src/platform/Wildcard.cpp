// The file-name wildcard matcher: one pass with a single back-tracking point, so a pattern full of
// stars costs at most pattern length times name length, never an exponential search.
#include "platform/Wildcard.h"

#include "platform/AsciiText.h"

namespace platform {
namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the character starting at `pos`: the byte itself plus the continuation bytes after it.
size_t CharLength(std::string_view name, size_t pos) {
  size_t end = pos + 1;
  while (end < name.size() && IsUtf8Continuation(name[end])) ++end;
  return end - pos;
}

bool MatchPlain(std::string_view pattern, std::string_view name) {
  constexpr size_t kNoStar = std::string_view::npos;
  size_t p = 0;
  size_t n = 0;
  size_t starP = kNoStar;  // the pattern position just after the last "*" seen
  size_t starN = 0;        // where that star's run currently ends in the name
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharLength(name, n);
    } else if (p < pattern.size() && FoldAscii(pattern[p]) == FoldAscii(name[n])) {
      ++p;
      ++n;
    } else if (starP != kNoStar) {
      // Let the last star swallow one more byte and retry what follows it.
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name, EDotStar dotStar) {
  if (MatchPlain(pattern, name)) return true;
  // A trailing ".*" stands for "any extension or none", which is what makes "*.*" match "README".
  if (dotStar == EDotStar::AnyExtensionOrNone && pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return MatchPlain(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

bool MatchWildcardList(std::string_view patterns, std::string_view name) {
  for (size_t pos = 0;;) {
    size_t next = patterns.find_first_of("\r\n", pos);
    if (MatchWildcard(patterns.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos), name,
                      EDotStar::Literal))
      return true;
    if (next == std::string_view::npos) return false;
    pos = next + 1;
  }
}

}  // namespace platform
