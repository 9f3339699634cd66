// Ties the subsystems to the main thread's fixed points.
#include "server/ServerDuties.h"

namespace {

class CServerDuties : public IServerDuties {
 public:
  explicit CServerDuties(CReactor& reactor) : m_Reactor(reactor) {}

 private:
  [[maybe_unused]] CReactor& m_Reactor;
};

}  // namespace

std::unique_ptr<IServerDuties> CreateServerDuties(CReactor& reactor) {
  return std::make_unique<CServerDuties>(reactor);
}
