// A received control line through the verb scan and the command tables, SITE sub-commands
// included, as the session's reader does before any handler runs.
#include "FuzzSupport.h"
#include "server/CommandTable.h"
#include "server/ControlLine.h"

namespace {

bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
char UpperAscii(char c) { return IsLowerAscii(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// What the session relies on: a parameter never carries a line end or NUL into a handler, and a
// verb that passed is at most 9 bytes, upper-cased, taken from the front of the line.
void CheckScan(std::string_view line, const SControlLine& parsed) {
  FUZZ_CHECK(parsed.m_Parameter.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  FUZZ_CHECK(parsed.m_Parameter.size() <= line.size());
  if (!parsed.m_VerbOk) {
    FUZZ_CHECK(parsed.m_Parameter.empty());
    return;
  }
  const std::string& verb = parsed.m_Verb;
  FUZZ_CHECK(verb.size() <= 9);
  for (size_t i = 0; i < verb.size(); ++i) {
    FUZZ_CHECK(!IsLowerAscii(verb[i]));
    FUZZ_CHECK(verb[i] == UpperAscii(line[i]));
  }
  if (!parsed.m_Parameter.empty()) {
    FUZZ_CHECK(line[verb.size()] == ' ');
    FUZZ_CHECK(line.substr(verb.size() + 1, parsed.m_Parameter.size()) == parsed.m_Parameter);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = FuzzText(data, size);
  std::string subLine;
  const SCommandEntry* table = CommandTable();
  for (int depth = 0;; ++depth) {
    // Only SITE leads to a second table, and its rows lead nowhere.
    FUZZ_CHECK(depth < 2);
    SControlLine parsed = ScanControlLine(rest);
    CheckScan(rest, parsed);
    if (!parsed.m_VerbOk) return 0;
    const SCommandEntry* entry = FindCommand(table, parsed.m_Verb);
    if (!entry) return 0;
    FUZZ_CHECK(parsed.m_Verb == entry->m_Name);
    if (!entry->m_SubTable) return 0;
    table = entry->m_SubTable;
    subLine = parsed.m_Parameter;
    rest = subLine;
  }
}
