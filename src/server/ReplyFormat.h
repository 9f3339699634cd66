// Turns an expanded reply text into reply lines on the wire; knows nothing of sessions.
#pragma once
#include <string>
#include <string_view>

// Cuts `text` at each LF and writes each piece as "%03d%s %s" CR LF, with "-" on every line that
// more text follows; a trailing LF adds no empty last line. Code 0 writes the pieces bare.
std::string FormatReply(int code, std::string_view text);
