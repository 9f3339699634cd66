// A control connection's receive buffer: the bytes read from the socket, cut into command lines.
// What follows a line end is kept as the start of the next line, so clients that send several
// commands at once have each of them run. Knows nothing of sockets or commands.
#pragma once
#include <cstddef>
#include <string>

// The buffer's size, and the length at which a line (with its line end) is an overflow.
constexpr int CTRL_RECEIVE_BUFFER = 272;
constexpr int CTRL_MAX_LINE = 268;

class CReceiveBuffer {
 public:
  enum class ETake { Line, Incomplete, TooLong };

  // Where the next read goes, and how much it may take: the room left before the line being
  // assembled reaches the limit. Meant for when no complete line waits (HasLine() is false).
  char* ReadArea() { return m_Bytes + m_Length; }
  int ReadRoom() const { return CTRL_MAX_LINE - static_cast<int>(m_Length); }
  // Adds `count` bytes read into ReadArea. Backspaces that end them are dropped; when nothing of
  // them remains, the partial line held before is dropped too and the result is false.
  bool Commit(int count);

  // A complete line waits: bytes up to CR, LF or CR LF. A lone CR or LF with nothing before it
  // (the LF of a CR LF that came in a later read) is no line and is dropped.
  bool HasLine() const { return LineEnd() != kNoEnd; }
  // Moves the next line, with its line end, into `line`. TooLong when it reaches the limit (or
  // the bytes held reach it without a line end); nothing is taken then.
  ETake TakeLine(std::string& line);
  // True when the bytes held end inside a line: its end has not come yet.
  bool EndsWithinLine() const { return m_Length > 0 && m_Bytes[m_Length - 1] != '\r' && m_Bytes[m_Length - 1] != '\n'; }

 private:
  static constexpr size_t kNoEnd = static_cast<size_t>(-1);

  // One past the first line end, or kNoEnd.
  size_t LineEnd() const;
  void DropLoneLineEnds();

  char m_Bytes[CTRL_RECEIVE_BUFFER] = {};
  size_t m_Length = 0;
};
