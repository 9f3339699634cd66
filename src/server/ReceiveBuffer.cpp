// Line assembly works on bytes: NUL and Telnet bytes are kept for the verb scan, and only CR and
// LF end a line.
#include "server/ReceiveBuffer.h"

#include <cstring>

namespace {

constexpr char kBackspace = 8;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool CReceiveBuffer::Commit(int count) {
  size_t added = count > 0 ? static_cast<size_t>(count) : 0;
  while (added > 0 && m_Bytes[m_Length + added - 1] == kBackspace) --added;
  if (added == 0) {
    m_Length = 0;
    return false;
  }
  m_Length += added;
  DropLoneLineEnds();
  return true;
}

CReceiveBuffer::ETake CReceiveBuffer::TakeLine(std::string& line) {
  size_t end = LineEnd();
  if (end == kNoEnd) return m_Length >= static_cast<size_t>(CTRL_MAX_LINE) ? ETake::TooLong : ETake::Incomplete;
  if (end >= static_cast<size_t>(CTRL_MAX_LINE)) return ETake::TooLong;
  line.assign(m_Bytes, end);
  std::memmove(m_Bytes, m_Bytes + end, m_Length - end);
  m_Length -= end;
  DropLoneLineEnds();
  return ETake::Line;
}

size_t CReceiveBuffer::LineEnd() const {
  for (size_t i = 0; i < m_Length; ++i) {
    if (!IsLineEnd(m_Bytes[i])) continue;
    bool crLf = m_Bytes[i] == '\r' && i + 1 < m_Length && m_Bytes[i + 1] == '\n';
    return i + (crLf ? 2 : 1);
  }
  return kNoEnd;
}

void CReceiveBuffer::DropLoneLineEnds() {
  size_t lone = 0;
  while (lone < m_Length && IsLineEnd(m_Bytes[lone])) {
    // CR LF with nothing before it is an empty line, which is answered like any other.
    if (m_Bytes[lone] == '\r' && lone + 1 < m_Length && m_Bytes[lone + 1] == '\n') break;
    ++lone;
  }
  if (lone == 0) return;
  std::memmove(m_Bytes, m_Bytes + lone, m_Length - lone);
  m_Length -= lone;
}
