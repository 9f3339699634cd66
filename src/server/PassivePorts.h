// Which local port the next PASV listener tries: round robin over the operator's "PASV Port Range"
// (section "Options Tab"), or over 32768-60999 without one. Knows nothing of sockets.
#pragma once
#include <optional>
#include <string>

struct SPortRange {
  unsigned m_Low = 0;
  unsigned m_High = 0;
};

// The range of a "PASV Port Range" text: "LOW-HIGH" (or "LOW HIGH"), blanks allowed around the
// numbers. Empty text: no range and no problem. Otherwise `problem` says why the text is unusable
// (not two numbers, reversed, outside 1-65535, or holding the control port).
std::optional<SPortRange> ParsePortRange(const std::string& text, unsigned controlPort, std::string& problem);

// Process-wide; main server thread only.
class CPassivePorts {
 public:
  // Takes the operator's range (logged and ignored when unusable) for a server listening on
  // `controlPort`. The round robin starts at a random port of the range.
  void Configure(const std::string& rangeText, unsigned controlPort);
  unsigned Next();
  // How many ports a PASV tries before it gives up: the whole range when the operator set one,
  // so "all in use" means exactly that.
  unsigned Attempts() const;

 private:
  SPortRange m_Range{32768, 60999};
  bool m_OperatorRange = false;
  unsigned m_Next = 0;
};

CPassivePorts& PassivePorts();
