// The multi-line layout of RFC 959: every line but the last carries a hyphen after the code.
#include "server/ReplyFormat.h"

#include "host/Log.h"

std::string FormatReply(int code, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t pos = 0;
  bool last = false;
  while (!last) {
    size_t lineFeed = text.find('\n', pos);
    std::string_view line;
    if (lineFeed == std::string_view::npos) {
      line = text.substr(pos);
      last = true;
    } else {
      line = text.substr(pos, lineFeed - pos);
      last = lineFeed + 1 == text.size();
      pos = lineFeed + 1;
    }
    if (code != 0) out += StringPrintf("%03d%s ", code, last ? "" : "-");
    out.append(line);
    out += "\r\n";
  }
  return out;
}
