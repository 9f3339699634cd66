// The verb scan works on bytes: only ASCII letters fold and only ASCII white space separates, so
// Telnet bytes and UTF-8 in a verb are compared as they came.
#include "server/ControlLine.h"

namespace {

constexpr size_t kFurtherVerbBytes = 8;

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char ByteAt(std::string_view line, size_t i) { return i < line.size() ? line[i] : '\0'; }

}  // namespace

SControlLine ScanControlLine(std::string_view line) {
  SControlLine result;
  size_t stop = 0;
  char first = ByteAt(line, 0);
  if (first != '\0' && !IsWhiteSpace(first)) {
    for (size_t n = 0; n < kFurtherVerbBytes; ++n) {
      ++stop;
      char c = ByteAt(line, stop);
      if (c == '\0' || IsWhiteSpace(c)) break;
    }
  }
  char stopByte = ByteAt(line, stop);
  result.m_VerbOk = stopByte == '\0' || stopByte == '\r' || stopByte == '\n' || stopByte == ' ';
  size_t verbEnd = stop;
  if (!result.m_VerbOk) {
    while (verbEnd < line.size() && line[verbEnd] != '\0' && !IsWhiteSpace(line[verbEnd])) ++verbEnd;
  }
  result.m_Verb.reserve(verbEnd);
  for (size_t i = 0; i < verbEnd; ++i) result.m_Verb += i <= kFurtherVerbBytes ? ToUpper(line[i]) : line[i];
  if (!result.m_VerbOk || stopByte != ' ') return result;
  size_t begin = stop + 1;
  size_t end = begin;
  while (end < line.size() && line[end] != '\r' && line[end] != '\n' && line[end] != '\0') ++end;
  if (begin < end) result.m_Parameter.assign(line.substr(begin, end - begin));
  return result;
}
