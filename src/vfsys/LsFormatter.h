// Turns collected entries into the text of a listing in the style of a UNIX "ls": one name per
// line, columns, or long lines with their dates, the "total" line, sub-directory headers of a
// recursive listing. Knows nothing of where the entries came from.
#pragma once
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "vfsys/LsOptions.h"

struct LsEntry;

// One per request, on the worker that builds it.
class CLsFormatter {
 public:
  static constexpr size_t BUFFER_STEP = 4096;
  static constexpr size_t ENTRY_ROOM = 324;  // the usual entry fits without a further check
  static constexpr int LINE_WIDTH = 79;
  static constexpr int COLUMN_WIDTH = 20;

  // visualType: "Visual File System Type" (0: client paths in UNIX style). currentYear: the year
  // whose dates show the time of day instead of the year.
  CLsFormatter(const SLsOptions& options, std::string lineEnd, int visualType, int currentYear);

  void Append(std::string_view text);
  // The entries of one directory; relativePath is empty for the listed directory itself.
  void FormatDirectory(const std::string& relativePath, const LsEntry* entries);
  std::string Take() { return std::move(m_Out); }

  // "Mmm dd HH:MM" for a date of the current year, "Mmm dd  YYYY" otherwise; out-of-range
  // fields replaced (a year before 1970 or after the current one shows 1990). Null: no time.
  static std::string FormatDate(const std::tm* local, int currentYear);
  // The year of the system clock, in UTC.
  static int CurrentYear();

 private:
  void EnsureRoom(size_t bytes);
  void FormatEntry(const LsEntry& entry, int& column);
  std::string LongLine(const LsEntry& entry) const;
  char ClassifyMark(const LsEntry& entry) const;

  SLsOptions m_Options;
  std::string m_LineEnd;
  int m_VisualType;
  int m_CurrentYear;
  std::string m_Out;
};
