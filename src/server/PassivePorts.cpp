// The passive port round robin and the "PASV Port Range" text it is configured from.
#include "server/PassivePorts.h"

#include <random>

#include "host/Log.h"

namespace {

// Passive ports are handed out here, round robin, rather than by the kernel: with thousands of
// closed data connections waiting out their time, the kernel's own search for a free port took
// most of the server's CPU and then ran dry, and clients on the same host lost their local ports.
constexpr SPortRange kDefaultRange{32768, 60999};
constexpr unsigned kDefaultAttempts = 64;
constexpr unsigned kHighestPort = 65535;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(const std::string& text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

// Reads a decimal number (capped above the highest port, so long digit runs cannot overflow).
bool ReadNumber(const std::string& text, size_t& pos, unsigned& value) {
  if (pos >= text.size() || !IsDigit(text[pos])) return false;
  value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
    if (value > kHighestPort) value = kHighestPort + 1;
  }
  return true;
}

// Where the round robin starts: drawn from the system's entropy, so servers started one after the
// other, or side by side on one host, do not all walk the same ports.
unsigned RandomPortIn(const SPortRange& range) {
  std::random_device entropy;
  return std::uniform_int_distribution<unsigned>(range.m_Low, range.m_High)(entropy);
}

}  // namespace

std::optional<SPortRange> ParsePortRange(const std::string& text, unsigned controlPort, std::string& problem) {
  problem.clear();
  size_t pos = 0;
  SkipBlanks(text, pos);
  if (pos == text.size()) return std::nullopt;
  SPortRange range;
  bool twoNumbers = ReadNumber(text, pos, range.m_Low);
  if (twoNumbers) {
    SkipBlanks(text, pos);
    bool dash = pos < text.size() && text[pos] == '-';
    if (dash) ++pos;
    SkipBlanks(text, pos);
    twoNumbers = (dash || (pos > 0 && IsBlank(text[pos - 1]))) && ReadNumber(text, pos, range.m_High);
    SkipBlanks(text, pos);
    twoNumbers = twoNumbers && pos == text.size();
  }
  if (!twoNumbers)
    problem = "it is not two port numbers LOW-HIGH";
  else if (range.m_Low < 1 || range.m_Low > kHighestPort || range.m_High > kHighestPort)
    problem = "ports lie within 1-65535";
  else if (range.m_Low > range.m_High)
    problem = "the first port is above the last";
  else if (controlPort >= range.m_Low && controlPort <= range.m_High)
    problem = StringPrintf("it holds the control port %u", controlPort);
  if (!problem.empty()) return std::nullopt;
  return range;
}

void CPassivePorts::Configure(const std::string& rangeText, unsigned controlPort) {
  std::string problem;
  std::optional<SPortRange> range = ParsePortRange(rangeText, controlPort, problem);
  if (!problem.empty())
    Logf(LC_ERROR, "PASV Port Range \"%s\" ignored: %s. Passive ports are chosen from %u-%u.", rangeText.c_str(),
         problem.c_str(), kDefaultRange.m_Low, kDefaultRange.m_High);
  m_OperatorRange = range.has_value();
  m_Range = range.value_or(kDefaultRange);
  m_Next = RandomPortIn(m_Range);
}

unsigned CPassivePorts::Next() {
  if (m_Next < m_Range.m_Low || m_Next > m_Range.m_High) m_Next = RandomPortIn(m_Range);
  unsigned port = m_Next;
  m_Next = port >= m_Range.m_High ? m_Range.m_Low : port + 1;
  return port;
}

unsigned CPassivePorts::Attempts() const {
  return m_OperatorRange ? m_Range.m_High - m_Range.m_Low + 1 : kDefaultAttempts;
}

CPassivePorts& PassivePorts() {
  static CPassivePorts ports;
  return ports;
}
