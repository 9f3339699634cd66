// "*.*" lists the same as "*", and a pattern without wildcards names entries rather than asking
// for a directory's contents, so it gets no "total" line.
#include "vfsys/LsListing.h"

#include "vfsys/BlockArena.h"
#include "vfsys/LsAccountView.h"
#include "vfsys/LsCollector.h"
#include "vfsys/LsEntry.h"
#include "vfsys/LsFormatter.h"
#include "vfsys/LsRequest.h"

namespace {
bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Only spaces count as blanks; a position at or past the end comes back unchanged, and a text of
// blanks alone gives text.size().
size_t SkipBlanks(const std::string& text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}
}  // namespace

// The defaults come first so that the option word in the request text can override them, "L"
// included; the request and the account view are kept by reference.
CLsListing::CLsListing(const LsRequest& request, const SLsAccountView& account)
    : m_Request(request), m_Account(account), m_Options(SLsOptions::Defaults(request.m_Settings.m_ShowLinksAsFiles)) {
  Parse(request.m_RequestText);
}

void CLsListing::Parse(const std::string& text) {
  size_t pos = SkipBlanks(text, 0);
  // Only one option word is read, and only when it is the first word: "-lR \pub" applies "lR" and
  // leaves pos on the space at 3. A second "-x" word becomes part of the path.
  if (pos < text.size() && text[pos] == '-') {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    m_Options.Apply(std::string_view(text).substr(pos + 1, end - pos - 1));
    pos = end;
  }
  std::string rest = text.substr(SkipBlanks(text, pos));

  // Splits at the last backslash. "C:\pub\*.txt" gives directory "C:\pub" and pattern "*.txt".
  // "C:\pub" gives directory "C:\pub" and pattern "*", or, under "d" or "S", directory "C:" and
  // pattern "pub", so the directory itself is listed.
  size_t cut = rest.find_last_of('\\');
  if (cut == std::string::npos) {
    m_Pattern = rest;
  } else if (HasWildcard(rest.substr(cut + 1)) || m_Options.Has(LSO_SINGLE)) {
    m_Directory = rest.substr(0, cut);
    m_Pattern = rest.substr(cut + 1);
  } else {
    m_Directory = rest;
    m_Pattern.assign(1, '*');  // assign(1, c): g++ 12 misreads a literal here (-Wrestrict)
  }
  // The size test keeps the text before "*.*": "a*.*" becomes "a*", and "*.*" becomes "*".
  if (m_Pattern.size() > 2 && m_Pattern.ends_with("*.*")) m_Pattern.resize(m_Pattern.size() - 2);
  if (!HasWildcard(m_Pattern)) m_Options.Set(LSO_TOTAL, false);
}

std::string CLsListing::Build(int currentYear) {
  const SLsSettings& settings = m_Request.m_Settings;
  CLsFormatter out(m_Options, m_Request.m_LineEnd, settings.m_VisualFileSystemType,
                   currentYear ? currentYear : CLsFormatter::CurrentYear());
  // Directory, a backslash and pattern: "C:\pub" with "*" gives "C:\pub\*". An empty pattern
  // leaves a trailing backslash, which the next step drops.
  std::string path = m_Directory;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += m_Pattern;
  if (path.back() == '\\') path.pop_back();

  // The header ends in two line ends, which leaves a blank line before the entries.
  if (m_Options.Has(LSO_INDEX)) {
    out.Append(PRODUCT_NAME);
    out.Append(" ");
    out.Append(PRODUCT_VERSION);
    out.Append(": Index of ");
    out.Append(m_Request.m_ClientDirectory);
    out.Append(" at ");
    out.Append(settings.m_ServerName);
    out.Append(m_Request.m_LineEnd);
    out.Append(m_Request.m_LineEnd);
  }
  // The entries live in this arena, so they are formatted and the text is taken before Build
  // returns and the arena goes.
  CBlockArena arena;
  CLsCollector collector(arena, m_Options, m_Account, settings.m_VisualFileSystemType,
                         CLsPriority(settings.m_LsThreadPriority));
  LsEntry* entries = collector.Collect(path, m_Pattern);
  out.FormatDirectory("", entries);
  // Node references taken by tree entries are given back here, before the arena goes.
  return out.Take();
}
