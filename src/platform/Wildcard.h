// Case-insensitive "*" and "?" matching with the old semantics: "*.*" and "*" match every name.
#pragma once
#include <string_view>

namespace platform {
bool MatchWildcard(std::string_view pattern, std::string_view name);
}  // namespace platform
