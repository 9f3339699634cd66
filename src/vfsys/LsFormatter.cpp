// Entry pieces are appended in a fixed order: blocks, then the name or the long line, then the
// classify mark, then the column padding or the line end. Names show each control byte as "?", so a
// name on the disk can never end a listing line and forge the next.
#include "vfsys/LsFormatter.h"

#include <cinttypes>
#include <cstdio>

#include "accounts/PathResolver.h"
#include "host/Log.h"
#include "host/Text.h"
#include "platform/Clock.h"
#include "vfsys/LsEntry.h"

namespace {
constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

CLsFormatter::CLsFormatter(const SLsOptions& options, std::string lineEnd, int visualType, int currentYear)
    : m_Options(options), m_LineEnd(std::move(lineEnd)), m_VisualType(visualType), m_CurrentYear(currentYear) {
  m_Out.reserve(BUFFER_STEP);
}

void CLsFormatter::EnsureRoom(size_t bytes) {
  size_t capacity = m_Out.capacity();
  if (capacity - m_Out.size() >= bytes) return;
  while (capacity - m_Out.size() < bytes) capacity += BUFFER_STEP;
  m_Out.reserve(capacity);
}

void CLsFormatter::Append(std::string_view text) {
  EnsureRoom(text.size());
  m_Out.append(text);
}

void CLsFormatter::FormatDirectory(const std::string& relativePath, const LsEntry* entries) {
  // The tree's read test on the listed directory joins here: a directory the user may not read
  // writes nothing, not even its header, while recursion below still runs. Disk entries pass.
  if (!relativePath.empty()) {
    Append(m_LineEnd);
    Append(EscapeControlBytes(ToClientPath(relativePath, m_VisualType)));
    Append(":");
    Append(m_LineEnd);
  }
  if (m_Options.Has(LSO_LONG) && m_Options.Has(LSO_TOTAL)) {
    Append("total 123");
    Append(m_LineEnd);
  }
  int column = 0;
  for (const LsEntry* e = entries; e; e = e->m_Next) FormatEntry(*e, column);
  if (m_Options.Has(LSO_COLUMNS) && column > 0) Append(m_LineEnd);

  if (!m_Options.Has(LSO_RECURSIVE)) return;
  for (const LsEntry* e = entries; e; e = e->m_Next) {
    if (!e->m_Children) continue;
    FormatDirectory(relativePath.empty() ? std::string(e->ShownName()) : relativePath + "\\" + e->ShownName(),
                    e->m_Children);
  }
}

void CLsFormatter::FormatEntry(const LsEntry& entry, int& column) {
  EnsureRoom(ENTRY_ROOM);
  // "i" prints the identity of a tree file record; disk entries have none.
  if (m_Options.Has(LSO_BLOCKS)) Append(StringPrintf("%" PRIu64 " ", entry.m_Find.m_Size / 512));

  bool columns = m_Options.Has(LSO_COLUMNS);
  std::string name = EscapeControlBytes(entry.ShownName());
  if (m_Options.Has(LSO_ONE_PER_LINE) || columns) Append(name);
  if (m_Options.Has(LSO_LONG)) Append(LongLine(entry));
  char mark = m_Options.Has(LSO_CLASSIFY) ? ClassifyMark(entry) : '\0';
  if (mark) Append(std::string_view(&mark, 1));

  if (!columns) {
    // Index lines of tree entries add the download count and the comment here.
    Append(m_LineEnd);
    return;
  }
  column += static_cast<int>(name.size()) + (mark ? 1 : 0);
  while (column < LINE_WIDTH) {
    Append(" ");
    if (++column % COLUMN_WIDTH == 0) break;
  }
  if (column >= LINE_WIDTH) {
    Append(m_LineEnd);
    column = 0;
  }
}

std::string CLsFormatter::LongLine(const LsEntry& entry) const {
  bool showLink = entry.IsLink() && !m_Options.Has(LSO_LINKS_AS_FILES);
  char type = showLink ? 'l' : entry.IsDirectory() ? 'd' : '-';
  std::tm local{};
  const std::tm* date = nullptr;
  if (entry.m_HasTime) {
    local = platform::LocalTime(static_cast<std::time_t>(entry.m_Find.m_ModifyTime));
    date = &local;
  }
  std::string name = EscapeControlBytes(entry.ShownName());
  std::string line = StringPrintf("%crwxrwxrwx  1 ftp      ftp      %8" PRIu64 " %s %s", type, entry.m_Find.m_Size,
                                  FormatDate(date, m_CurrentYear).c_str(), name.c_str());
  if (showLink) {
    line += " -> ";
    line += EscapeControlBytes(entry.m_LinkTarget);
  }
  return line;
}

char CLsFormatter::ClassifyMark(const LsEntry& entry) const {
  if (entry.IsLink()) return '@';
  if (entry.IsDirectory()) return '/';
  // "*" marks tree files with an execute bit; disk entries carry no mode.
  return '\0';
}

std::string CLsFormatter::FormatDate(const std::tm* local, int currentYear) {
  // Without a time the fields start at file-time zero, 1 January 1601, midnight; the year check
  // below turns it into 1990 like any other year out of range.
  int month = local ? local->tm_mon + 1 : 1;
  int day = local ? local->tm_mday : 1;
  int year = local ? local->tm_year + 1900 : 1601;
  int hour = local ? local->tm_hour : 0;
  int minute = local ? local->tm_min : 0;
  if (month < 1 || month > 12) month = 1;
  if (day < 1 || day > 31) day = 1;
  if (year < 1970 || year > currentYear) year = 1990;
  if (hour < 0 || hour > 23) hour = 0;
  if (minute < 0 || minute > 59) minute = 0;
  std::string text = StringPrintf("%s %2d ", MONTHS[month - 1], day);
  if (year == currentYear)
    text += StringPrintf("%02d:%02d", hour, minute);
  else
    text += StringPrintf(" %04d", year);
  return text;
}

int CLsFormatter::CurrentYear() { return platform::UtcTime(std::time(nullptr)).tm_year + 1900; }
