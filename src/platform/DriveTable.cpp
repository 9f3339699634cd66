// Windows-form paths to host paths and back: drive letters, lexical "." and "..", and the
// case-insensitive lookup of each component. Knows nothing of accounts or permissions.
#include "platform/DriveTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/Fd.h"
#include "platform/ResolvedPath.h"

namespace {

using platform::EqualsIgnoringAsciiCase;
using platform::IsAsciiLetter;
using platform::TrimAscii;
using platform::UpperAscii;

// One row of the TYPE names that the value of a [Drives] entry may give, with the drive type it
// stands for.
struct SDriveTypeName {
  const char* m_Name;
  int m_Type;
};

// Matched ignoring ASCII case by DriveTypeFromName; an empty TYPE is handled before this table and
// means fixed.
constexpr SDriveTypeName kDriveTypeNames[] = {
    {"fixed", DRIVE_FIXED},
    {"network", DRIVE_REMOTE},
    {"cdrom", DRIVE_CDROM},
    {"removable", DRIVE_REMOVABLE},
};


// Only "X:" at the very start counts, in either letter case; a lone letter without the colon is a
// relative name.
bool HasDriveLetter(std::string_view winPath) {
  return winPath.size() >= 2 && IsAsciiLetter(winPath[0]) && winPath[1] == ':';
}

// Splits on `sep` and applies "." and ".." to the text; ".." at the top is dropped, so the result
// never climbs above whatever root it is later joined to.
void AppendNormalized(std::vector<std::string>& components, std::string_view path, char sep) {
  // The loop runs while start <= size so that the last part is seen too; an empty path yields one
  // empty part, which is skipped. For "a\..\b" the components become [b], and for "..\x" at the
  // top they become [x].
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(sep, start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    // ".." also pops components that an earlier call appended, as SplitRelative does with the
    // working directory, so it never climbs above the first root.
    if (part == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    start = end + 1;
  }
}

// Joins only the first `count` components. A root of "/" becomes empty so the result never starts
// with "//". For example, "/srv" with [ftp, pub] gives "/srv/ftp/pub", and "/" with count 0 gives
// "/".
std::string JoinHost(const std::string& root, const std::vector<std::string>& components,
                     size_t count) {
  std::string path = root == "/" ? std::string() : root;
  for (size_t i = 0; i < count; ++i) {
    path += '/';
    path += components[i];
  }
  return path.empty() ? std::string("/") : path;
}

// lstat, not stat, so a link counts as existing under its own spelling even when its target is
// missing.
bool Exists(const std::string& hostPath) {
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0;
}

// The entry of `folder` that `name` names, by the one rule every path lookup follows.
std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name) {
  // A folder that cannot be opened (missing, not a folder) gives no match, and the caller then
  // keeps the name as spelled.
  CFd fd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsValid()) return std::nullopt;
  return CResolvedPath::FindEntry(fd.Get(), name);
}

// Walks the components below `root`. The common cases cost one lstat: the whole path exists, or
// only its last component is new.
std::string ResolveComponents(const std::string& root, const std::vector<std::string>& components) {
  // An empty component list resolves to the root itself.
  size_t count = components.size();
  std::string full = JoinHost(root, components, count);
  if (count == 0 || Exists(full)) return full;
  size_t done = 0;
  std::string current = root;
  // Shortcut for a new last component: with [ftp, pub, new.txt], if "root/ftp/pub" exists the walk
  // starts at new.txt and only that name is looked up.
  if (count > 1) {
    std::string parent = JoinHost(root, components, count - 1);
    if (Exists(parent)) {
      current = parent;
      done = count - 1;
    }
  }
  for (size_t i = done; i < count; ++i) {
    // Avoids "//" when the walk is still at the host root.
    std::string prefix = current == "/" ? current : current + "/";
    std::string candidate = prefix + components[i];
    if (!Exists(candidate)) {
      // The case-insensitive search runs only after the exact spelling is missing, so an exact
      // name always wins.
      std::optional<std::string> match = FindIgnoringCase(current, components[i]);
      if (!match) {
        // Nothing below a missing folder can exist: keep the rest as spelled.
        std::vector<std::string> rest(components.begin() + static_cast<long>(i), components.end());
        return JoinHost(current, rest, rest.size());
      }
      candidate = prefix + *match;
    }
    current = std::move(candidate);
  }
  return current;
}

std::optional<std::string> CurrentHostDirectory() {
  // getcwd fails, for example, when the name does not fit in PATH_MAX; Split then gives nothing
  // for every relative path.
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return std::nullopt;
  return std::string(buffer);
}

// Lexical only, with no links followed: "/srv//ftp/./x/.." gives "/srv/ftp". A relative input
// comes out as if it started at "/".
std::string NormalizeHostFolder(const std::string& hostPath) {
  std::vector<std::string> components;
  AppendNormalized(components, hostPath, '/');
  return JoinHost("/", components, components.size());
}

// Checks the boundary after the prefix, so "/srvx" is not under "/srv", while "/" covers every
// path.
bool IsUnder(const std::string& hostPath, const std::string& root) {
  if (root == "/") return true;
  if (hostPath.compare(0, root.size(), root) != 0) return false;
  return hostPath.size() == root.size() || hostPath[root.size()] == '/';
}

std::optional<int> DriveTypeFromName(std::string_view name) {
  if (name.empty()) return DRIVE_FIXED;
  for (const SDriveTypeName& row : kDriveTypeNames) {
    if (EqualsIgnoringAsciiCase(name, row.m_Name)) return row.m_Type;
  }
  return std::nullopt;
}

// A null `problems` lets callers parse without collecting messages.
void AddProblem(std::vector<std::string>* problems, std::string line) {
  if (problems) problems->push_back(std::move(line));
}

}  // namespace

std::optional<SDrive> CDriveTable::ParseDrive(const std::string& key, const std::string& value,
                                              std::vector<std::string>* problems) {
  if (key.size() != 1 || !IsAsciiLetter(key[0])) {
    AddProblem(problems, "Drive key " + key + " is not a drive letter.");
    return std::nullopt;
  }
  SDrive drive;
  drive.m_Letter = UpperAscii(key[0]);
  // The value is split at the first two commas. "/srv/d, cdrom, My Disk, two" gives folder
  // "/srv/d", type "cdrom" and label "My Disk, two". Without a comma the whole value is the folder
  // and the type is fixed.
  std::string_view rest = value;
  size_t comma = rest.find(',');
  std::string folder(TrimAscii(rest.substr(0, comma)));
  std::string_view typeName;
  if (comma != std::string_view::npos) {
    rest.remove_prefix(comma + 1);
    size_t second = rest.find(',');
    typeName = TrimAscii(rest.substr(0, second));
    if (second != std::string_view::npos)
      drive.m_Label = std::string(TrimAscii(rest.substr(second + 1)));
  }
  // The type is checked before the folder, so an entry with both wrong reports only its type.
  std::optional<int> type = DriveTypeFromName(typeName);
  if (!type) {
    AddProblem(problems, std::string("Drive ") + drive.m_Letter + ": unknown type " +
                             std::string(typeName) + ".");
    return std::nullopt;
  }
  drive.m_Type = *type;
  char real[PATH_MAX];
  struct stat st;
  // The folder must be absolute. realpath removes links, "." and "..", and stat then requires the
  // result to be a directory.
  if (folder.empty() || folder[0] != '/' || !realpath(folder.c_str(), real) ||
      stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
    AddProblem(problems,
               std::string("Drive ") + drive.m_Letter + ": folder " + folder + " not found.");
    return std::nullopt;
  }
  drive.m_HostPath = real;
  return drive;
}

CDriveTable& CDriveTable::Instance() {
  // A function-local static, built once on first use; until SetDrives runs, the table holds only
  // C: at "/".
  static CDriveTable table = [] {
    CDriveTable t;
    t.SetDrives({SDrive{'C', "/", DRIVE_FIXED, ""}});
    return t;
  }();
  return table;
}

// Letters are upper-cased and folders normalized before sorting. Duplicate letters are not removed
// here, and Find returns the first match in sorted order.
void CDriveTable::SetDrives(std::vector<SDrive> drives) {
  for (SDrive& drive : drives) {
    drive.m_Letter = UpperAscii(drive.m_Letter);
    drive.m_HostPath = NormalizeHostFolder(drive.m_HostPath);
  }
  std::sort(drives.begin(), drives.end(),
            [](const SDrive& a, const SDrive& b) { return a.m_Letter < b.m_Letter; });
  m_Drives = std::move(drives);
}

// A linear scan; the letter matches in either case.
const SDrive* CDriveTable::Find(char letter) const {
  char upper = UpperAscii(letter);
  for (const SDrive& drive : m_Drives) {
    if (drive.m_Letter == upper) return &drive;
  }
  return nullptr;
}

std::vector<SDrive> CDriveTable::Drives() const { return m_Drives; }

std::string CDriveTable::LogicalDrives() const {
  std::string letters;
  for (const SDrive& drive : m_Drives) letters += drive.m_Letter;
  return letters;
}

std::optional<std::string> CDriveTable::ToHostPath(const std::string& winPath) const {
  std::optional<SSplitPath> split = Split(winPath);
  if (!split) return std::nullopt;
  return ResolveComponents(split->m_RootHostPath, split->m_Components);
}

// A "/" anywhere, or an embedded NUL that std::string can hold, makes the name unusable as a
// Windows path.
std::optional<SSplitPath> CDriveTable::Split(const std::string& winPath) const {
  if (winPath.empty() || winPath.find('/') != std::string::npos ||
      winPath.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  if (HasDriveLetter(winPath)) return SplitDrivePath(winPath);
  // "\\server\share" names have no meaning here.
  if (winPath.size() >= 2 && winPath[0] == '\\' && winPath[1] == '\\') return std::nullopt;
  return SplitRelative(winPath);
}

// "X:" followed by anything; "X:name" counts from the root, as there is one directory per drive.
std::optional<SSplitPath> CDriveTable::SplitDrivePath(const std::string& winPath) const {
  const SDrive* drive = Find(winPath[0]);
  if (!drive) return std::nullopt;
  SSplitPath split;
  AppendNormalized(split.m_Components, std::string_view(winPath).substr(2), '\\');
  // The length is counted after "." and ".." are applied: [ftp, pub] gives 3 + 4 + 4 - 1 = 10, the
  // length of "C:\ftp\pub". The typed text may therefore be longer than WIN_PATH_MAX.
  size_t winLength = 3;  // "C:\"
  for (const std::string& component : split.m_Components) winLength += component.size() + 1;
  if (!split.m_Components.empty()) --winLength;
  if (winLength > WIN_PATH_MAX) return std::nullopt;
  split.m_RootHostPath = drive->m_HostPath;
  // Keeps the drive letter as the caller wrote it.
  split.m_DrivePrefix = winPath.substr(0, 2);
  return split;
}

std::optional<SSplitPath> CDriveTable::SplitRelative(const std::string& winPath) const {
  std::optional<std::string> cwd = CurrentHostDirectory();
  if (!cwd) return std::nullopt;
  // With the working directory at "D:\work", "\x" becomes "D:\\x" (the empty part is skipped) and
  // "a.ini" becomes "D:\work\a.ini". ToWindowsPath also fails when the directory's name holds a
  // backslash or is too long, and those cases take the host branch below.
  bool fromRoot = winPath[0] == '\\';
  if (std::optional<std::string> cwdWin = ToWindowsPath(*cwd)) {
    std::string base = fromRoot ? cwdWin->substr(0, 2) : *cwdWin;
    return SplitDrivePath(base + "\\" + winPath);
  }
  // The server runs outside every drive (C: mapped elsewhere): its own files still resolve.
  SSplitPath split;
  // Here ".." can climb through the working directory's own components but stops at "/";
  // m_DrivePrefix stays empty.
  split.m_RootHostPath = "/";
  if (!fromRoot) AppendNormalized(split.m_Components, *cwd, '/');
  AppendNormalized(split.m_Components, winPath, '\\');
  return split;
}

// The drive whose folder is the longest prefix wins. With C: at "/" and D: at "/srv/d",
// "/srv/d/x/y" skips 7 characters and gives "D:\x\y", while "/srv/d" itself gives "D:\".
std::optional<std::string> CDriveTable::ToWindowsPath(const std::string& hostPath) const {
  if (hostPath.empty() || hostPath[0] != '/') return std::nullopt;
  std::string normalized = NormalizeHostFolder(hostPath);
  const SDrive* best = nullptr;
  for (const SDrive& drive : m_Drives) {
    if (!IsUnder(normalized, drive.m_HostPath)) continue;
    if (!best || drive.m_HostPath.size() > best->m_HostPath.size()) best = &drive;
  }
  if (!best) return std::nullopt;
  size_t skip = best->m_HostPath == "/" ? 1 : best->m_HostPath.size() + 1;
  std::string rest = skip < normalized.size() ? normalized.substr(skip) : std::string();
  // A host name holding a backslash would read back as two components, so it has no Windows form.
  if (rest.find('\\') != std::string::npos) return std::nullopt;
  std::replace(rest.begin(), rest.end(), '/', '\\');
  std::string winPath = std::string(1, best->m_Letter) + ":\\" + rest;
  if (winPath.size() > WIN_PATH_MAX) return std::nullopt;
  return winPath;
}

std::optional<std::string> CDriveTable::HostPathOf(const std::string& winOrHostPath) const {
  // Any other text, including an empty string, goes through the Windows-form rules.
  if (!winOrHostPath.empty() && winOrHostPath[0] == '/') return winOrHostPath;
  return ToHostPath(winOrHostPath);
}

// Both sides are lexical normal forms, since SetDrives stores every folder normalized; links are
// not followed.
bool CDriveTable::IsDriveRoot(const std::string& hostPath) const {
  if (hostPath.empty() || hostPath[0] != '/') return false;
  std::string normalized = NormalizeHostFolder(hostPath);
  return std::any_of(m_Drives.begin(), m_Drives.end(),
                     [&](const SDrive& d) { return d.m_HostPath == normalized; });
}
