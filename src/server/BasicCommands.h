// HELP and NOOP: the commands that need neither an account nor the file system.
#pragma once
#include <string>

class CCntrSock;

// The maintainer's address in the HELP trailer.
inline constexpr const char* MAINTAINER_ADDRESS = "zarn-dozi-maintainers@example.org";

void OnHelp(CCntrSock& session, const std::string& parameter);
void OnNoop(CCntrSock& session, const std::string& parameter);

// The texts of the two HELP replies before expansion.
std::string HelpText();
std::string HelpSiteText();
