// A switch matches as a word anywhere in the line, in any letter case, because service units and
// start scripts pass the switches in any order and spelling; "--dir" and "--help" take the usual
// Linux form.
#include "host/CommandLine.h"

#include "host/Text.h"

namespace {
SCommandLine g_CommandLine;

// The word after the switch, up to the next blank.
std::string ValueAfter(const std::vector<std::string>& args, const std::string& switchText) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (EqualNoCase(args[i], switchText)) return args[i + 1];
  return {};
}
}  // namespace

bool HasSwitch(const std::string& line, const std::string& switchText) {
  std::string lower = " " + ToLowerAscii(line);
  std::string needle = " " + ToLowerAscii(switchText);
  for (size_t pos = lower.find(needle); pos != std::string::npos; pos = lower.find(needle, pos + 1)) {
    size_t after = pos + needle.size();
    if (after == lower.size() || lower[after] == ' ') return true;
  }
  return false;
}

SCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  SCommandLine result;
  for (const std::string& arg : args) {
    if (!result.m_Line.empty()) result.m_Line += ' ';
    result.m_Line += arg;
  }
  result.m_Quiet = HasSwitch(result.m_Line, "-quiet");
  result.m_NotService = HasSwitch(result.m_Line, "notservice");
  result.m_Help = HasSwitch(result.m_Line, "--help") || HasSwitch(result.m_Line, "-h");
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dir" && i + 1 < args.size()) result.m_Dir = args[i + 1];
    else if (args[i].rfind("--dir=", 0) == 0) result.m_Dir = args[i].substr(6);
  }
  result.m_ReplacePathFrom = ValueAfter(args, "-ReplacePathFrom");
  result.m_ReplacePathTo = ValueAfter(args, "-ReplacePathTo");
  return result;
}

const SCommandLine& CommandLine() { return g_CommandLine; }

void SetCommandLine(const SCommandLine& commandLine) { g_CommandLine = commandLine; }
