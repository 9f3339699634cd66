// The reply text expander with its macro table. The first byte picks the mode; the text up to the
// first NUL is the reply, the rest the content of every message file the reply includes, read in
// the pieces the server hands over (up to a line end, at most 125 bytes).
#include <algorithm>

#include "FuzzSupport.h"
#include "server/MacroTable.h"
#include "server/MessageFile.h"
#include "server/ReplyExpander.h"

namespace {

// Answers like a session would, and checks what the expander asks of it.
class CFuzzHost : public IExpansionHost {
 public:
  CFuzzHost(int mode, std::string_view fileContent, std::string& out)
      : m_Mode(mode), m_FileContent(fileContent), m_Out(out) {}

  std::string MacroValue(int macroId) override {
    FUZZ_CHECK(m_Mode != EXPAND_RAW);
    FUZZ_CHECK(macroId >= MACRO_USER && macroId <= MACRO_CURDIR && macroId != MACRO_DIRMSG);
    ++m_Calls;
    return "<" + std::to_string(macroId) + ">";
  }
  std::string DirMessagePath() override {
    FUZZ_CHECK(m_Mode != EXPAND_RAW);
    ++m_Calls;
    return "C:\\ftp\\pub\\.message";
  }
  void IncludeFile(const std::string& name, bool byPath) override {
    // Inside an included file (and in user text) a reference stays literal: no file includes another.
    FUZZ_CHECK(m_Mode == EXPAND_NORMAL && m_Depth == 0);
    FUZZ_CHECK(name.size() <= EXPAND_MAX_NAME);
    ++m_Calls;
    if (!byPath && !IsMessageFileName(name)) return;
    FUZZ_CHECK(byPath || name.find_first_of("/\\:") == std::string::npos);
    ++m_Depth;
    int outer = m_Mode;
    m_Mode = EXPAND_INCLUDED;
    std::string_view rest = m_FileContent;
    while (!rest.empty()) {
      size_t end = std::min(rest.find('\n'), rest.size() - 1) + 1;
      end = std::min(end, MESSAGE_PIECE_MAX);
      ExpandReplyText(rest.substr(0, end), EXPAND_INCLUDED, *this, m_Out);
      rest.remove_prefix(end);
    }
    m_Mode = outer;
    --m_Depth;
  }
  void LogLine(unsigned, const std::string& text) override { FUZZ_CHECK(!text.empty()); }

  int Calls() const { return m_Calls; }

 private:
  int m_Mode;
  std::string_view m_FileContent;
  std::string& m_Out;
  int m_Depth = 0;
  int m_Calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int mode = data[0] % 3;
  auto [text, fileContent] = FuzzSplit(FuzzText(data + 1, size - 1), '\0');
  std::string out;
  CFuzzHost host(mode, fileContent, out);
  ExpandReplyText(text, mode, host, out);
  // Line ends are the sender's business: the expander drops every CR it is given.
  FUZZ_CHECK(out.find('\r') == std::string::npos);
  if (mode == EXPAND_RAW) {
    FUZZ_CHECK(host.Calls() == 0);
    FUZZ_CHECK(out.size() <= text.size());
  }

  // The macro table answers exactly its own names.
  if (const SMacroEntry* macro = FindMacro(text)) FUZZ_CHECK(text == macro->m_Name);
  return 0;
}
