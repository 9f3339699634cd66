// The parser walks the rule once, character by character, and refuses at the first character that
// cannot follow what came before; spaces are skipped everywhere.
#include "accounts/IpMask.h"

#include <cctype>
#include <cstdlib>

#include "accounts/User.h"
#include "host/Log.h"
#include "host/RwLock.h"

namespace {

// The next character that is not a space, or '\0' at the end.
char NextSignificant(const std::string& text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  // Returns '\0' past the end, so the parser treats trailing spaces as the end of the rule.
  return pos < text.size() ? text[pos] : '\0';
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Gives four inclusive (low, high) ranges. Tracing "10.0-15.*.7" gives {10,10}, {0,15}, {0,255}
// and {7,7}.
std::optional<IpMaskParts> ParseIpMask(const std::string& mask) {
  IpMaskParts parts{};
  size_t count = 0;
  int low = 0;
  int high = 0;
  bool hasLow = false;
  bool hasHigh = false;
  bool dash = false;
  bool star = false;
  auto endPart = [&]() -> bool {
    // A fifth part is refused here, before it is written past the array.
    if (count == 4) return false;
    if (star) {
      parts[count++] = {0, 255};
    } else if (dash) {
      // A dash with no number after it cannot reach this point, because the dash branch requires a
      // digit. A rule like "-5" has no low digits, keeps low at 0, and means 0-5.
      if (!hasHigh) return false;
      parts[count++] = {low, high};
    } else {
      // An empty part ("1..2", ".1.2.3") is neither a number, a range nor '*'.
      if (!hasLow) return false;
      parts[count++] = {low, low};
    }
    low = high = 0;
    hasLow = hasHigh = dash = star = false;
    return true;
  };

  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    if (c == ' ') continue;
    char next = NextSignificant(mask, i + 1);
    if (IsDigit(c)) {
      // Refuses digits after '*' and a digit directly before it, as in "1*".
      if (star || next == '*') return std::nullopt;
      int& value = dash ? high : low;
      (dash ? hasHigh : hasLow) = true;
      value = value * 10 + (c - '0');
      // Checked after every digit, so "256" or "0300" fails at once.
      if (value > 255) return std::nullopt;
    } else if (c == '*') {
      if (star || hasLow || dash) return std::nullopt;
      // '*' must stand alone as a whole part.
      if (next != '.' && next != '\0') return std::nullopt;
      star = true;
    } else if (c == '-') {
      if (dash || star || !IsDigit(next)) return std::nullopt;
      dash = true;
    } else if (c == '.') {
      // A dot must lead to a number or '*', so "1.2.3." is refused.
      if (next != '*' && !IsDigit(next)) return std::nullopt;
      if (!endPart()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // Closes the last part; "1.2.3" has only three parts and is refused.
  if (!endPart() || count != 4) return std::nullopt;
  return parts;
}

bool MatchIpMasks(const std::string& address, const std::string& maskList) {
  int numbers[4] = {0, 0, 0, 0};
  size_t pos = 0;
  // std::atoi turns a non-numeric piece into 0. Missing pieces stay 0, so "10.1" is tested as
  // 10.1.0.0.
  for (int i = 0; i < 4 && pos <= address.size(); ++i) {
    size_t dot = address.find('.', pos);
    std::string piece = address.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    numbers[i] = std::atoi(piece.c_str());
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  size_t start = 0;
  while (start < maskList.size()) {
    size_t semi = maskList.find(';', start);
    std::string piece = maskList.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    // An empty piece ends the scan. In "1.*.*.*;;2.*.*.*" the second mask is never tested.
    if (piece.empty()) break;
    // A mask that does not parse is skipped; the next one is still tried.
    std::optional<IpMaskParts> parts = ParseIpMask(piece);
    if (parts) {
      bool all = true;
      for (size_t i = 0; i < 4; ++i)
        if (numbers[i] < (*parts)[i].first || numbers[i] > (*parts)[i].second) all = false;
      if (all) return true;
    }
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return false;
}

bool IsIpBanned(const std::string& address) {
  // The first default set decides alone, and only when it is absolute. The address is banned when
  // a deny mask matches and no allow mask does. A missing default set counts as banned.
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const CUser* defaults = CUser::FirstDefault();
  if (!defaults) {
    Log(LC_ERROR, "IsIpBanned(): Unable to resolve default values. Denying.");
    return true;
  }
  const SAccessListPage& access = defaults->m_Access;
  return access.m_Absolute && MatchIpMasks(address, access.m_DenyMasks) &&
         !MatchIpMasks(address, access.m_AllowMasks);
}

bool IsIpAllowedForUser(const CUser& user, const std::string& address) {
  CRwLockHolder hold(UserDataLock(), CRwLock::Shared);
  const CUser* defaults = CUser::FirstDefault();
  if (!defaults) {
    Log(LC_ERROR, "IsIpBanned(): Unable to resolve default values. Denying.");
    return false;
  }
  const CUser* levels[4];
  int n = user.Levels(levels);
  const CUser* examined[4];
  int m = 0;
  // Any examined level's allow mask rescues an address denied by any examined level's deny mask.
  // With no default set, the user is refused.
  for (int i = 0; i < n; ++i) {
    // An absolute default set was already applied when the client connected.
    if (levels[i] == defaults && defaults->m_Access.m_Absolute) continue;
    examined[m++] = levels[i];
  }
  bool denied = false;
  for (int i = 0; i < m; ++i)
    if (MatchIpMasks(address, examined[i]->m_Access.m_DenyMasks)) denied = true;
  if (!denied) return true;
  for (int i = 0; i < m; ++i)
    if (MatchIpMasks(address, examined[i]->m_Access.m_AllowMasks)) return true;
  return false;
}

void AddIpMask(CUser& user, const std::string& mask) {
  CRwLockHolder hold(UserDataLock(), CRwLock::Exclusive);
  std::string& deny = user.m_Access.m_DenyMasks;
  // Masks are kept as one ';'-separated string, the form MatchIpMasks splits.
  if (!deny.empty()) deny += ';';
  deny += mask;
}
