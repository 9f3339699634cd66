// Ties the subsystems to the main thread's fixed points.
#include "server/ServerDuties.h"

#include "accounts/User.h"
#include "server/FtpServer.h"
#include "server/IpScreen.h"

namespace {

class CServerDuties : public IServerDuties {
 public:
  explicit CServerDuties(CReactor& reactor) : m_Server(reactor) {
    m_Server.SetConnectionScreen(std::make_unique<CIpScreen>());
  }

  bool LoadAccounts() override { return CUser::Load(); }
  bool SaveAccounts() override { return CUser::Save(); }
  bool GoOnline(int port) override { return m_Server.GoOnline(port); }
  bool GoOffline(bool force) override { return m_Server.GoOffline(force); }
  bool IsOnline() const override { return m_Server.IsOnline(); }
  size_t UsersOnline() const override { return m_Server.UsersOnline(); }
  void OnlineTick() override { m_Server.OnTimerTick(); }
  void ReleaseAll() override { CUser::FreeAll(); }

 private:
  CFtpServer m_Server;
};

}  // namespace

std::unique_ptr<IServerDuties> CreateServerDuties(CReactor& reactor) {
  return std::make_unique<CServerDuties>(reactor);
}
