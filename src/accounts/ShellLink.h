// Reads the target path out of a Windows shortcut file in the Shell Link binary format: its
// LinkInfo's local base path followed by its common path suffix. Pure parsing of bytes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

class CShellLink {
 public:
  // Longest target accepted: the longest Windows path the server handles (WIN_PATH_MAX).
  static constexpr size_t MAX_TARGET = 259;
  // Nothing when the bytes are no shell link, carry no local path, or are inconsistent.
  static std::optional<std::string> ParseTarget(std::string_view bytes);
};
