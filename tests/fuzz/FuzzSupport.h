// Shared pieces of the fuzz targets: an invariant check that stops the run with a message (libFuzzer
// keeps the input that broke it), the input as text, and a private temporary folder for targets
// whose parser reads files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

inline std::string_view FuzzText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The text before the first `separator` and the text after it (everything and nothing when
// the separator is missing).
inline std::pair<std::string_view, std::string_view> FuzzSplit(std::string_view text, char separator) {
  size_t at = text.find(separator);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

// A folder under $TMPDIR made once per process and removed when the process ends normally; the
// scripts point TMPDIR into a folder of their own, so a crashed run leaves nothing elsewhere.
class CFuzzFolder {
 public:
  static const std::string& Path() {
    static CFuzzFolder folder;
    return folder.m_Path;
  }

 private:
  CFuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    m_Path = std::filesystem::canonical(buffer.data()).string();
  }
  ~CFuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
  }
  std::string m_Path;
};
