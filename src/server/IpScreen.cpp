/*
 * Ban checks go to the account masks; hammer checks admit everyone.
 */
#include "server/IpScreen.h"

#include "accounts/IpMask.h"

bool CIpScreen::CheckHammer(const std::string&) { return true; }

bool CIpScreen::IsIpBanned(const std::string& remoteAddress) { return ::IsIpBanned(remoteAddress); }
