// The program's command-line switches. A switch matches in any letter case wherever it stands in
// the command line preceded by a blank and followed by a blank or the end; other words are ignored.
#pragma once
#include <string>
#include <vector>

struct SCommandLine {
  std::string m_Line;        // the words joined by blanks: HasSwitch looks in this one line
  bool m_Quiet = false;      // "-quiet"
  bool m_NotService = false; // "notservice"
  std::string m_Dir;         // "--dir DIR": the installation folder to work in
  bool m_Help = false;       // "--help"
  std::string m_ReplacePathFrom;  // "-ReplacePathFrom <text>"
  std::string m_ReplacePathTo;    // "-ReplacePathTo <text>"
};

SCommandLine ParseCommandLine(const std::vector<std::string>& args);  // args without argv[0]
// Whether `line` holds `switchText` as described above.
bool HasSwitch(const std::string& line, const std::string& switchText);

// The process-wide command line, set once by the program's entry.
const SCommandLine& CommandLine();
void SetCommandLine(const SCommandLine& commandLine);
