// The private-profile reader and writer. A file is parsed into its lines (each kept byte for byte
// with its own line end) plus an index, and cached by path until its size, inode or times change,
// because start-up reads some hundred keys one call at a time.
#include "platform/Profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

enum class ELineKind { Other, Section, Key };

struct SLine {
  std::string m_Text;  // without its line end
  std::string m_End;   // "\r\n", "\n", or empty on a last line without one
  ELineKind m_Kind = ELineKind::Other;
  std::string m_Name;  // the section name, or the key exactly as written before the "="
  std::string m_Value;
};

struct SProfile {
  std::vector<SLine> m_Lines;
  // Folded section -> folded key -> first line defining it.
  std::map<std::string, std::map<std::string, size_t>> m_Index;
};

using ProfilePtr = std::shared_ptr<const SProfile>;

void Classify(SLine& line, bool isFirst) {
  std::string_view text = line.m_Text;
  // A byte-order mark an editor put in front of the first section header.
  if (isFirst && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string_view lead = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
  if (lead.empty() || lead[0] == ';') return;
  if (lead[0] == '[') {
    line.m_Kind = ELineKind::Section;
    line.m_Name = std::string(lead.substr(1, lead.find(']') - 1));
    return;
  }
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return;
  line.m_Kind = ELineKind::Key;
  line.m_Name = std::string(text.substr(0, equals));
  line.m_Value = std::string(TrimAscii(text.substr(equals + 1)));
}

std::vector<SLine> SplitLines(const std::string& content) {
  std::vector<SLine> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t newline = content.find('\n', start);
    SLine line;
    if (newline == std::string::npos) {
      line.m_Text = content.substr(start);
      start = content.size();
      // A CR LF file that lost its final LF: the CR still ends the line, so its value reads the same
      // before and after a write appends a line behind it.
      if (!line.m_Text.empty() && line.m_Text.back() == '\r') {
        line.m_Text.pop_back();
        line.m_End = "\r\n";
      }
    } else {
      bool crlf = newline > start && content[newline - 1] == '\r';
      line.m_Text = content.substr(start, newline - start - (crlf ? 1 : 0));
      line.m_End = crlf ? "\r\n" : "\n";
      start = newline + 1;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

ProfilePtr BuildProfile(std::vector<SLine> lines) {
  auto profile = std::make_shared<SProfile>();
  std::optional<std::string> section;
  for (size_t i = 0; i < lines.size(); ++i) {
    SLine& line = lines[i];
    Classify(line, i == 0);
    if (line.m_Kind == ELineKind::Section) section = LowerAscii(line.m_Name);
    if (line.m_Kind == ELineKind::Key && section) {
      profile->m_Index[*section].try_emplace(LowerAscii(line.m_Name), i);
    }
  }
  profile->m_Lines = std::move(lines);
  return profile;
}

std::string Serialize(const std::vector<SLine>& lines) {
  std::string content;
  for (const SLine& line : lines) content += line.m_Text + line.m_End;
  return content;
}

struct SFileStamp {
  dev_t m_Device = 0;
  ino_t m_Inode = 0;
  off_t m_Size = 0;
  timespec m_ModifyTime{};
  timespec m_ChangeTime{};

  bool operator==(const SFileStamp& o) const {
    return m_Device == o.m_Device && m_Inode == o.m_Inode && m_Size == o.m_Size &&
           m_ModifyTime.tv_sec == o.m_ModifyTime.tv_sec &&
           m_ModifyTime.tv_nsec == o.m_ModifyTime.tv_nsec &&
           m_ChangeTime.tv_sec == o.m_ChangeTime.tv_sec &&
           m_ChangeTime.tv_nsec == o.m_ChangeTime.tv_nsec;
  }
};

std::optional<SFileStamp> StampOf(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return std::nullopt;
  return SFileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// File times come from a coarse clock: two same-size writes within one tick look alike. A file
// counts as settled (and is cached) only once its modification time is safely in the past.
bool IsSettled(const SFileStamp& stamp) { return stamp.m_ModifyTime.tv_sec + 2 <= time(nullptr); }

// Parsed files by host path. Any thread.
class CProfileCache {
 public:
  static CProfileCache& Instance() {
    static CProfileCache cache;
    return cache;
  }

  // A missing or unreadable file reads as an empty one.
  ProfilePtr Get(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The stamp is taken before reading: a change during the read shows as a new stamp next time.
    std::optional<SFileStamp> stamp = StampOf(hostPath);
    if (!stamp) return Empty();
    auto it = m_Files.find(hostPath);
    if (it != m_Files.end() && it->second.m_Stamp == *stamp) return it->second.m_Profile;
    std::string content;
    if (!ReadHostFile(hostPath, content)) return Empty();
    ProfilePtr profile = BuildProfile(SplitLines(content));
    if (IsSettled(*stamp)) {
      m_Files[hostPath] = SEntry{*stamp, profile};
    } else if (it != m_Files.end()) {
      m_Files.erase(it);
    }
    return profile;
  }

 private:
  struct SEntry {
    SFileStamp m_Stamp;
    ProfilePtr m_Profile;
  };

  static ProfilePtr Empty() {
    static const ProfilePtr empty = std::make_shared<SProfile>();
    return empty;
  }

  std::mutex m_Mutex;
  std::map<std::string, SEntry> m_Files;
};

// Read-modify-write of any profile file runs under this, so two writers never lose a key.
std::mutex g_WriteMutex;

std::optional<std::string> HostPathOf(const std::string& file) {
  return CDriveTable::Instance().HostPathOf(file);
}

const SLine* FindKey(const SProfile& profile, const std::string& section, const std::string& key) {
  auto sectionIt = profile.m_Index.find(LowerAscii(section));
  if (sectionIt == profile.m_Index.end()) return nullptr;
  auto keyIt = sectionIt->second.find(LowerAscii(key));
  return keyIt == sectionIt->second.end() ? nullptr : &profile.m_Lines[keyIt->second];
}

// Calls visit(index, line) for each key line of every section named `section`.
template <typename Visit>
void ForEachKeyLine(const std::vector<SLine>& lines, const std::string& section, Visit visit) {
  std::string wanted = LowerAscii(section);
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].m_Kind == ELineKind::Section) inSection = LowerAscii(lines[i].m_Name) == wanted;
    if (inSection && lines[i].m_Kind == ELineKind::Key) visit(i, lines[i]);
  }
}

// The line after which a new key of `section` goes: its first header's last key line, or the
// header itself when it has no keys yet.
std::optional<size_t> InsertionPoint(const std::vector<SLine>& lines, const std::string& section) {
  std::string wanted = LowerAscii(section);
  std::optional<size_t> point;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].m_Kind == ELineKind::Section) {
      if (point) break;
      if (LowerAscii(lines[i].m_Name) == wanted) point = i;
    } else if (point && lines[i].m_Kind == ELineKind::Key) {
      point = i;
    }
  }
  return point;
}

std::string DominantLineEnd(const std::vector<SLine>& lines) {
  for (const SLine& line : lines) {
    if (!line.m_End.empty()) return line.m_End;
  }
  return "\n";
}

// Classified like a line read from the file, so later writes of the same batch find it.
SLine MakeLine(std::string text, const std::string& end) {
  SLine line;
  line.m_Text = std::move(text);
  line.m_End = end;
  Classify(line, false);
  return line;
}

// Refuse names that would not read back as themselves: a key holding "=" or starting like a
// section or comment, a section holding "]", and any line break (which would inject lines).
bool IsWritableName(const std::string& section, const std::string& key) {
  if (section.find_first_of("]\r\n") != std::string::npos) return false;
  if (key.empty() || key.find_first_of("=\r\n") != std::string::npos) return false;
  std::string_view lead = TrimAscii(key);
  return !lead.empty() && lead[0] != '[' && lead[0] != ';';
}

void SetKey(std::vector<SLine>& lines, const std::string& section, const std::string& key,
            const std::string& value) {
  std::string wantedKey = LowerAscii(key);
  std::optional<size_t> existing;
  ForEachKeyLine(lines, section, [&](size_t i, const SLine& line) {
    if (!existing && LowerAscii(line.m_Name) == wantedKey) existing = i;
  });
  if (existing) {
    lines[*existing].m_Text = lines[*existing].m_Name + "=" + value;
    lines[*existing].m_Value = value;
    return;
  }
  std::string end = DominantLineEnd(lines);
  std::optional<size_t> after = InsertionPoint(lines, section);
  if (!after) {
    if (!lines.empty() && lines.back().m_End.empty()) lines.back().m_End = end;
    lines.push_back(MakeLine("[" + section + "]", end));
    after = lines.size() - 1;
  }
  if (lines[*after].m_End.empty()) lines[*after].m_End = end;
  lines.insert(lines.begin() + static_cast<long>(*after) + 1, MakeLine(key + "=" + value, end));
}

// The server's profiles hold its settings, the names of its accounts' folders and the passwords
// of its network drives: readable by the server's own user only.
constexpr unsigned kProfileMode = 0600;

bool Store(const std::string& hostPath, const std::vector<SLine>& lines) {
  return WriteHostFileAtomically(hostPath, Serialize(lines), kProfileMode);
}

}  // namespace

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue,
                             size_t bufferSize) {
  std::optional<std::string> host = HostPathOf(file);
  ProfilePtr profile = host ? CProfileCache::Instance().Get(*host) : nullptr;
  const SLine* line = profile ? FindKey(*profile, section, key) : nullptr;
  std::string value = line ? line->m_Value : defaultValue;
  if (bufferSize == 0) return {};
  if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
  return value;
}

int GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                  int defaultValue) {
  std::optional<std::string> host = HostPathOf(file);
  ProfilePtr profile = host ? CProfileCache::Instance().Get(*host) : nullptr;
  const SLine* line = profile ? FindKey(*profile, section, key) : nullptr;
  if (!line) return defaultValue;
  std::string_view text = line->m_Value;
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  // Digits past the int range saturate instead of wrapping into a surprising value.
  int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), int64_t{INT_MAX} + 1);
  }
  int64_t value = negative ? -magnitude : std::min<int64_t>(magnitude, INT_MAX);
  return static_cast<int>(value);
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
  std::optional<std::string> host = HostPathOf(file);
  if (!host || !IsWritableName(section, key)) {
    SetLastFsError(host ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string oneLine = value.substr(0, value.find_first_of("\r\n"));
  std::lock_guard<std::mutex> lock(g_WriteMutex);
  std::vector<SLine> lines = CProfileCache::Instance().Get(*host)->m_Lines;
  SetKey(lines, section, key, oneLine);
  return Store(*host, lines);
}

bool WriteProfileStrings(const std::string& file, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  std::optional<std::string> host = HostPathOf(file);
  if (!host) {
    SetLastFsError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  for (const auto& [key, value] : values) {
    if (IsWritableName(section, key)) continue;
    SetLastFsError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_WriteMutex);
  std::vector<SLine> lines = CProfileCache::Instance().Get(*host)->m_Lines;
  for (const auto& [key, value] : values) SetKey(lines, section, key, value.substr(0, value.find_first_of("\r\n")));
  return Store(*host, lines);
}

bool DeleteProfileKey(const std::string& file, const std::string& section, const std::string& key) {
  std::optional<std::string> host = HostPathOf(file);
  if (!host) {
    SetLastFsError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_WriteMutex);
  std::vector<SLine> lines = CProfileCache::Instance().Get(*host)->m_Lines;
  std::string wantedKey = LowerAscii(key);
  std::vector<size_t> doomed;
  ForEachKeyLine(lines, section, [&](size_t i, const SLine& line) {
    if (LowerAscii(line.m_Name) == wantedKey) doomed.push_back(i);
  });
  if (doomed.empty()) return true;
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    lines.erase(lines.begin() + static_cast<long>(*it));
  }
  return Store(*host, lines);
}

std::vector<std::string> GetProfileKeys(const std::string& file, const std::string& section) {
  std::optional<std::string> host = HostPathOf(file);
  if (!host) return {};
  ProfilePtr profile = CProfileCache::Instance().Get(*host);
  std::vector<std::string> keys;
  auto sectionIt = profile->m_Index.find(LowerAscii(section));
  if (sectionIt == profile->m_Index.end()) return keys;
  // Only the first line of a key counts, as a lookup would find only that one.
  ForEachKeyLine(profile->m_Lines, section, [&](size_t i, const SLine& line) {
    auto keyIt = sectionIt->second.find(LowerAscii(line.m_Name));
    if (keyIt != sectionIt->second.end() && keyIt->second == i) keys.push_back(line.m_Name);
  });
  return keys;
}

}  // namespace platform
