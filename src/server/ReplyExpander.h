// Expands one reply text: macro references "[$name]", message-file references "[name]", the
// escape "\[" and dropped CRs. What a macro is worth and how a file is included is the host's
// business, so the scan itself knows nothing of sessions.
#pragma once
#include <string>
#include <string_view>

constexpr int EXPAND_NORMAL = 0;    // macros and file references
constexpr int EXPAND_INCLUDED = 1;  // inside an included file: file references stay literal
constexpr int EXPAND_RAW = 2;       // user-supplied text: "[" is an ordinary byte

// The longest reference name kept; further characters are dropped with a warning each.
constexpr size_t EXPAND_MAX_NAME = 101;

class IExpansionHost {
 public:
  virtual ~IExpansionHost() = default;
  // Value of a known macro other than dirmsg.
  virtual std::string MacroValue(int macroId) = 0;
  // Local path of the directory message file, or empty when there is none.
  virtual std::string DirMessagePath() = 0;
  // Appends the expanded lines of a file to the reply being assembled (mode 0 only). `byPath` is
  // true for the directory message, whose local path the server itself determined.
  virtual void IncludeFile(const std::string& name, bool byPath) = 0;
  virtual void LogLine(unsigned categories, const std::string& text) = 0;
};

// Appends the expansion of `text` in `mode` to `out`. `out` must be the buffer that IncludeFile
// appends to, so that included lines land in order.
void ExpandReplyText(std::string_view text, int mode, IExpansionHost& host, std::string& out);
