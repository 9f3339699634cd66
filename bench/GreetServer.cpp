// Baseline for the connection benchmark: the least an FTP server on the project's reactor must do
// per connection (accept, send a one-line 220, read QUIT, send 221, close), with nothing else, so
// zarn-connbench can show how much of a connection's cost belongs to the server's session code.
//
//   zarn-greetserver --port P [--nodelay 1]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/AsyncSocket.h"
#include "platform/Reactor.h"

namespace {

class CGreetSession : public CAsyncSocket {
 public:
  CGreetSession(CReactor& reactor, std::unordered_map<CGreetSession*, std::unique_ptr<CGreetSession>>& owner)
      : CAsyncSocket(reactor), m_Owner(owner) {}

  void Greet() {
    static const char kGreeting[] = "220 Ready\r\n";
    Send(kGreeting, sizeof kGreeting - 1);
  }

 protected:
  void OnReceive(int) override {
    char buffer[272];
    const int got = Receive(buffer, sizeof buffer);
    if (got <= 0) return;
    m_Text.append(buffer, static_cast<size_t>(got));
    if (m_Text.find("\r\n") == std::string::npos) return;
    if (m_Text.compare(0, 4, "QUIT") == 0) {
      static const char kBye[] = "221 Goodbye\r\n";
      Send(kBye, sizeof kBye - 1);
      return Destroy();
    }
    static const char kNo[] = "502 Command not implemented.\r\n";
    Send(kNo, sizeof kNo - 1);
    m_Text.clear();
  }
  void OnClose(int) override { Destroy(); }

 private:
  void Destroy() {
    Close();
    // Deleted after this round: this callback is still on the stack.
    Reactor().Defer([this] { m_Owner.erase(this); });
  }

  std::unordered_map<CGreetSession*, std::unique_ptr<CGreetSession>>& m_Owner;
  std::string m_Text;
};

class CGreetListener : public CAsyncSocket {
 public:
  CGreetListener(CReactor& reactor, bool noDelay) : CAsyncSocket(reactor), m_NoDelay(noDelay) {}

 protected:
  void OnAccept(int) override {
    auto session = std::make_unique<CGreetSession>(Reactor(), m_Sessions);
    if (!Accept(*session)) return;
    session->AsyncSelect(FD_READ | FD_CLOSE);
    if (m_NoDelay) session->SetNoDelay(true);
    session->Greet();
    CGreetSession* key = session.get();
    m_Sessions.emplace(key, std::move(session));
  }

 private:
  bool m_NoDelay;
  std::unordered_map<CGreetSession*, std::unique_ptr<CGreetSession>> m_Sessions;
};

}  // namespace

int main(int argc, char** argv) {
  unsigned port = 0;
  bool noDelay = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--nodelay") == 0) noDelay = std::atoi(argv[i + 1]) != 0;
  }
  platform::RaiseOpenFileLimit();
  CReactor reactor;
  CGreetListener listener(reactor, noDelay);
  if (!listener.Create(port, "127.0.0.1", FD_ACCEPT) || !listener.Listen(511)) {
    std::fprintf(stderr, "cannot listen on port %u\n", port);
    return 1;
  }
  reactor.WatchSignals({2, 15}, [&](int) { reactor.Stop(); });
  reactor.Run();
  return 0;
}
