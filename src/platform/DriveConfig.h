// Fills the drive table from the section [Drives] of the host ini file. Kept apart from the table
// because the ini reader resolves its own file names through the table.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Reads [Drives] of the host ini file (host path, or Windows form against the current table) and
// replaces the table; without a C key, C: is the host root. Each entry that cannot be used stays
// absent and adds a line to `problems` (see CDriveTable::ParseDrive); the first of two entries for
// one letter wins.
void LoadDrives(const std::string& hostIniPath, std::vector<std::string>* problems = nullptr);

}  // namespace platform
