// The history keeps whole lines, so what the operator sees never starts in the middle of one.
#include "server/TransferHistory.h"

#include <utility>

void CTransferHistory::Add(std::string line) {
  if (m_Lines.size() >= MAX_LINES) m_Lines.pop_front();
  m_Lines.push_back(std::move(line));
}

std::string CTransferHistory::Text() const {
  std::string text;
  for (const std::string& line : m_Lines) text += line;
  return text;
}
