// The "Get ..."/"Put ..." lines of a session's completed file transfers, for the operator's view
// of the session. Only the newest lines are kept: a session that transfers for days must not
// grow the server's memory without bound.
#pragma once
#include <cstddef>
#include <deque>
#include <string>

// Main server thread only, inside its session.
class CTransferHistory {
 public:
  static constexpr size_t MAX_LINES = 100;

  // One line with its line end; the oldest goes when MAX_LINES are kept.
  void Add(std::string line);
  // The kept lines, oldest first.
  std::string Text() const;
  size_t LineCount() const { return m_Lines.size(); }

 private:
  std::deque<std::string> m_Lines;
};
