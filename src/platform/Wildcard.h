// Case-insensitive "*" and "?" matching of file names, as clients type patterns into LIST and NLST
// and operators into the server's settings: "*.*" and "*" match every name. "*" matches any run of
// bytes, "?" exactly one character (one UTF-8 sequence), and a pattern that ends in ".*" also
// matches the name without that extension ("a.*" matches "a"), so "*.*" covers names without a
// dot too. Letters fold by ASCII case only. Pure function; any thread.
#pragma once
#include <string_view>

namespace platform {
bool MatchWildcard(std::string_view pattern, std::string_view name);
}  // namespace platform
