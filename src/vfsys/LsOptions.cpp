// One row per accepted letter, in the order of "1ACFLRTISacdfgikloqrstu"; a letter sets its bits,
// then clears the bits it switches off.
#include "vfsys/LsOptions.h"

namespace {

// One row of the table: m_Set is ORed in first, then m_Clear is masked out.
struct SLetter {
  char m_Letter;
  uint32_t m_Set;
  uint32_t m_Clear;
};

// Letters whose two masks are zero are found and change nothing, so they are accepted without
// effect. Letters are case-sensitive: "a" and "A" are different rows.
constexpr SLetter LETTERS[] = {
    {'1', LSO_ONE_PER_LINE, LSO_LONG | LSO_COLUMNS},
    {'A', LSO_DOT_FILES, 0},
    {'C', LSO_COLUMNS, LSO_ONE_PER_LINE | LSO_LONG},
    {'F', LSO_CLASSIFY, 0},
    {'L', LSO_LINKS_AS_FILES, 0},
    {'R', LSO_RECURSIVE, 0},
    {'T', 0, 0},
    {'I', LSO_INDEX, 0},
    {'S', LSO_SINGLE, LSO_TOTAL},
    {'a', LSO_ALL | LSO_DOT_FILES, 0},
    {'c', LSO_CHANGE_TIME, LSO_ACCESS_TIME},
    {'d', LSO_SINGLE, LSO_RECURSIVE | LSO_TOTAL},
    {'f', 0, 0},
    {'g', 0, 0},
    {'i', LSO_IDENTITY, 0},
    {'k', 0, 0},
    {'l', LSO_LONG | LSO_TOTAL, LSO_ONE_PER_LINE | LSO_COLUMNS},
    {'o', 0, 0},
    {'q', 0, 0},
    {'r', 0, 0},
    {'s', LSO_BLOCKS, 0},
    {'t', 0, 0},
    {'u', LSO_ACCESS_TIME, LSO_CHANGE_TIME},
};

}  // namespace

SLsOptions SLsOptions::Defaults(bool showLinksAsFiles) {
  SLsOptions options;
  // Only these bits start set. "l" then adds LONG and TOTAL and drops ONE_PER_LINE.
  options.m_Flags = LSO_ONE_PER_LINE | LSO_DOT_FILES | (showLinksAsFiles ? LSO_LINKS_AS_FILES : 0);
  return options;
}

void SLsOptions::Apply(std::string_view letters) {
  for (char c : letters) {
    for (const SLetter& row : LETTERS) {
      if (row.m_Letter != c) continue;
      // Because the clear comes after the set, "Cl" ends as LONG and TOTAL, with COLUMNS removed
      // by "l". A bit named in both masks would end cleared.
      m_Flags = (m_Flags | row.m_Set) & ~row.m_Clear;
      break;
    }
  }
}
