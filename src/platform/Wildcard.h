// Case-insensitive "*" and "?" matching of file names, as clients type patterns into LIST and NLST
// and operators into the server's settings and the accounts' pattern lists: "*" matches any run of
// bytes, "?" exactly one character (one UTF-8 sequence), every other byte itself, letters folding by
// ASCII case only; a star or question mark in the name is an ordinary byte. Pure functions; any
// thread.
#pragma once
#include <string_view>

namespace platform {

// What a pattern's trailing ".*" asks for.
enum class EDotStar {
  // Any extension or none: "a.*" also matches "a", so "*.*" matches every name. Directory
  // listings and file look-ups read patterns this way.
  AnyExtensionOrNone,
  // A dot, then anything: "*.*" needs a dot in the name. The accounts' pattern lists (banned files,
  // dupe exceptions) read patterns this way, so "*.*" there leaves names without a dot alone.
  Literal,
};

bool MatchWildcard(std::string_view pattern, std::string_view name,
                   EDotStar dotStar = EDotStar::AnyExtensionOrNone);
// One pattern per line (CR or LF separate lines), read with a literal ".*"; true when any of them
// matches the whole name. An empty line matches only an empty name.
bool MatchWildcardList(std::string_view patterns, std::string_view name);

}  // namespace platform
