// Screens a new control connection by its address: the absolute-deny masks of the first default
// set, and hammer protection once it is switched on. Main server thread only.
#pragma once
#include "server/FtpServer.h"

class CIpScreen : public IConnectionScreen {
 public:
  // Hammer protection is not kept yet: every caller passes it.
  bool CheckHammer(const std::string& remoteAddress) override;
  bool IsIpBanned(const std::string& remoteAddress) override;
};
