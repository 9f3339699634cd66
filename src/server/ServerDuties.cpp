// Ties the subsystems to the main thread's fixed points.
#include "server/ServerDuties.h"

#include "accounts/User.h"
#include "server/FtpServer.h"
#include "server/ListCommands.h"
#include "server/IpScreen.h"
#include "vfsys/LsRequest.h"
#include "vfsys/LsThread.h"

namespace {

class CServerDuties : public IServerDuties {
 public:
  // The connection screen is installed at construction, before GoOnline can be called.
  explicit CServerDuties(CReactor& reactor) : m_Reactor(reactor), m_Server(reactor) {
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
  void StartWorkers() override {
    // The done queue is set first, so the listing thread is given the reactor's queue before it
    // starts.
    SetLsDoneQueue(&m_Reactor.Queue());
    StartLsThread();
  }
  void StopWorkers() override { StopAllLsThreads(); }
  void OnPostedMessage(SMessage& msg) override {
    // Only listing results are handled here; other posted messages pass untouched.
    if (msg.m_Id == WM_LS_DONE) OnLsDone(msg);
  }

 private:
  CReactor& m_Reactor;
  CFtpServer m_Server;
};

}  // namespace

// Callers see only the interface; the server and its reactor reference live as long as the
// returned object.
std::unique_ptr<IServerDuties> CreateServerDuties(CReactor& reactor) {
  return std::make_unique<CServerDuties>(reactor);
}
