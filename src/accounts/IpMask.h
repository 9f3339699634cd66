// IP masks of the account records: "a.b.c.d" where each part is a number, a range "lo-hi" or "*";
// lists separated by ";". Connect-time test on the first default set (absolute deny) and
// login-time test across a user's levels. Reads records under "User Data" shared.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <utility>

class CUser;

using IpMaskParts = std::array<std::pair<int, int>, 4>;  // (low, high) per part

// Nothing when the rule is not valid.
std::optional<IpMaskParts> ParseIpMask(const std::string& mask);
bool MatchIpMasks(const std::string& address, const std::string& maskList);
bool IsIpBanned(const std::string& address);
bool IsIpAllowedForUser(const CUser& user, const std::string& address);
// Appends the mask to the record's deny masks.
void AddIpMask(CUser& user, const std::string& mask);
