// The drive table's configuration: the keys of [Drives], one drive per letter.
#include "platform/DriveConfig.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "platform/DriveTable.h"
#include "platform/Profile.h"

namespace platform {
namespace {

// A drive value is a host path, so it may be longer than the usual 260-character read buffer.
constexpr size_t kDriveValueBuffer = PATH_MAX + 256;

}  // namespace

void LoadDrives(const std::string& hostIniPath, std::vector<std::string>* problems) {
  std::vector<SDrive> drives;
  bool hasC = false;
  for (const std::string& key : GetProfileKeys(hostIniPath, "Drives")) {
    std::string value = GetProfileString(hostIniPath, "Drives", key, "", kDriveValueBuffer);
    // A letter counts as configured even when its folder is missing: then C: is absent, not "/".
    if (key == "C" || key == "c") hasC = true;
    std::optional<SDrive> drive = CDriveTable::ParseDrive(key, value, problems);
    if (!drive) continue;
    auto same = [&](const SDrive& d) { return d.m_Letter == drive->m_Letter; };
    if (std::none_of(drives.begin(), drives.end(), same)) drives.push_back(std::move(*drive));
  }
  if (!hasC) drives.push_back(SDrive{'C', "/", DRIVE_FIXED, ""});
  CDriveTable::Instance().SetDrives(std::move(drives));
}

}  // namespace platform
