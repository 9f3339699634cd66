// Ties the subsystems to the main thread's fixed points.
#include "server/ServerDuties.h"

#include "accounts/User.h"

namespace {

class CServerDuties : public IServerDuties {
 public:
  explicit CServerDuties(CReactor& reactor) : m_Reactor(reactor) {}

  bool LoadAccounts() override { return CUser::Load(); }
  bool SaveAccounts() override { return CUser::Save(); }
  void ReleaseAll() override { CUser::FreeAll(); }

 private:
  [[maybe_unused]] CReactor& m_Reactor;
};

}  // namespace

std::unique_ptr<IServerDuties> CreateServerDuties(CReactor& reactor) {
  return std::make_unique<CServerDuties>(reactor);
}
