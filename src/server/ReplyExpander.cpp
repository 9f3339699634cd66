// One pass over the text; a reference that the text ends before closing is dropped whole.
#include "server/ReplyExpander.h"

#include "host/Log.h"
#include "server/MacroTable.h"

namespace {

// A name starting with '$' is a macro. An unknown one is written back without its brackets:
// "[$foo]" gives "$foo".
void ExpandReference(const std::string& name, int mode, IExpansionHost& host, std::string& out) {
  if (!name.empty() && name[0] == '$') {
    const SMacroEntry* macro = FindMacro(std::string_view(name).substr(1));
    if (!macro) {
      out += name;
      return;
    }
    if (macro->m_Id != MACRO_DIRMSG) {
      out += host.MacroValue(macro->m_Id);
      return;
    }
    // An empty dirmsg path adds nothing. Otherwise the file is included in normal mode and shown
    // as "[path]" in included mode.
    std::string path = host.DirMessagePath();
    if (path.empty()) return;
    if (mode == EXPAND_NORMAL)
      host.IncludeFile(path, true);
    else
      out += "[" + path + "]";
    return;
  }
  // Raw mode never reaches here, because '[' is literal there.
  if (mode == EXPAND_NORMAL)
    host.IncludeFile(name, false);
  else
    out += "[" + name + "]";
}

}  // namespace

void ExpandReplyText(std::string_view text, int mode, IExpansionHost& host, std::string& out) {
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    char c = text[i];
    if (c == '\r') continue;
    // "\[" gives '[' in every mode, raw included, because it is tested first.
    if (c == '\\' && i + 1 < size && text[i + 1] == '[') {
      out += '[';
      ++i;
      continue;
    }
    if (c != '[' || mode == EXPAND_RAW) {
      out += c;
      continue;
    }
    std::string name;
    size_t j = i + 1;
    for (; j < size && text[j] != ']'; ++j) {
      if (text[j] == '\r') continue;
      if (name.size() < EXPAND_MAX_NAME)
        name += text[j];
      else
        host.LogLine(LC_WARNING, "SendCtrlMsg(): Filename exeeds 100 chars");
    }
    // No closing ']': the unfinished reference is dropped and the scan ends.
    if (j >= size) return;
    // The loop's increment then steps past ']'.
    i = j;
    ExpandReference(name, mode, host, out);
  }
}
