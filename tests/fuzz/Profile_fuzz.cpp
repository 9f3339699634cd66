// The ini reader and writer on an arbitrary file. Reads every key of every section the text may
// name, then checks that a write, a rewrite of an existing key and a delete leave every other key
// reading exactly as before, and that what was written reads back.
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "FuzzSupport.h"
#include "platform/Profile.h"

namespace {

using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

constexpr size_t kLongValue = 1 << 16;
constexpr size_t kMostSections = 8;

// The value of a key, or nothing when the file lacks it: a value can equal any one default, not two.
std::optional<std::string> ReadKey(const std::string& file, const std::string& section, const std::string& key) {
  std::string value = platform::GetProfileString(file, section, key, "\x01", kLongValue);
  if (value != "\x01") return value;
  value = platform::GetProfileString(file, section, key, "\x02", kLongValue);
  if (value != "\x02") return value;
  return std::nullopt;
}

std::string Fold(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Every text between a "[" and the next "]" or line end: more names than the file has sections,
// which costs only look-ups that find nothing.
std::set<std::string> CandidateSections(std::string_view text) {
  std::set<std::string> names{"Fuzz"};
  for (size_t open = text.find('['); open != std::string_view::npos && names.size() < kMostSections;
       open = text.find('[', open + 1)) {
    size_t close = text.find_first_of("]\n", open + 1);
    names.insert(std::string(text.substr(open + 1, (close == std::string_view::npos ? text.size() : close) - open - 1)));
  }
  return names;
}

Snapshot ReadAll(const std::string& file, const std::set<std::string>& sections) {
  Snapshot values;
  for (const std::string& section : sections) {
    for (const std::string& key : platform::GetProfileKeys(file, section)) {
      std::optional<std::string> value = ReadKey(file, section, key);
      // A listed key reads as itself, never as the default; a value never spans lines.
      FUZZ_CHECK(value.has_value());
      FUZZ_CHECK(value->find('\n') == std::string::npos);
      values.emplace(std::make_pair(section, Fold(key)), *value);
    }
  }
  return values;
}

// Every key of `before` reads the same in `after`, except the one written (section and key).
void CheckOthersKept(const Snapshot& before, const Snapshot& after, const std::string* section = nullptr,
                     const std::string* key = nullptr) {
  for (const auto& [where, value] : before) {
    if (section && Fold(where.first) == Fold(*section) && where.second == Fold(*key)) continue;
    auto it = after.find(where);
    FUZZ_CHECK(it != after.end());
    FUZZ_CHECK(it->second == value);
  }
}

bool IsWritableSection(const std::string& section) { return section.find_first_of("]\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = CFuzzFolder::Path() + "/fuzz.ini";
  std::string_view text = FuzzText(data, size);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));

  std::set<std::string> sections = CandidateSections(text);
  Snapshot original = ReadAll(file, sections);
  for (const std::string& section : sections) platform::GetProfileInt(file, section, "Port", 21);

  // A new key in the first writable section (possibly a new section at the end).
  std::string section = "Fuzz";
  for (const std::string& s : sections)
    if (IsWritableSection(s) && !s.empty()) section = s;
  const std::string key = "ZarnFuzzKey";
  FUZZ_CHECK(platform::WriteProfileString(file, section, key, "  written value"));
  FUZZ_CHECK(ReadKey(file, section, key) == "written value");
  Snapshot written = ReadAll(file, sections);
  CheckOthersKept(original, written, &section, &key);

  // An existing key written with the value it reads as changes nothing.
  for (const auto& [where, value] : written) {
    const auto& [keySection, foldedKey] = where;
    if (!IsWritableSection(keySection) || value.find('\r') != std::string::npos) continue;
    std::vector<std::string> keys = platform::GetProfileKeys(file, keySection);
    for (const std::string& k : keys) {
      if (Fold(k) != foldedKey) continue;
      if (!platform::WriteProfileString(file, keySection, k, value)) break;
      Snapshot rewritten = ReadAll(file, sections);
      CheckOthersKept(written, rewritten);
      break;
    }
    break;
  }

  FUZZ_CHECK(platform::DeleteProfileKey(file, section, key));
  FUZZ_CHECK(!ReadKey(file, section, key).has_value());
  CheckOthersKept(written, ReadAll(file, sections), &section, &key);
  return 0;
}
