// Connection benchmark client: opens control connections to an FTP server over loopback, either in
// a loop (connect, greeting, QUIT, reply, close) to measure connections per second, with --user
// and --password a login in each cycle (USER, 331, PASS, 230 before the QUIT) to measure logins
// per second, or once and then held idle, so that the server's memory per idle session can be read
// from outside.
// Built on the project's own reactor; one thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/AsyncSocket.h"
#include "platform/Fd.h"
#include "platform/Reactor.h"

namespace {

struct SSettings {
  unsigned m_Port = 21;
  std::string m_Mode = "rate";  // rate | idle
  int m_Clients = 1;            // parallel connections (rate) or connections to hold (idle)
  double m_Seconds = 5;         // rate: measuring time; idle: how long to hold once all are idle
  int m_ConnectBurst = 100;     // idle: connections being set up at once
  std::string m_User;           // rate: log in as this user in each cycle (empty: no login)
  std::string m_Password;
};

struct SCounters {
  long m_Completed = 0;
  long m_Failed = 0;
  int m_Idle = 0;
  int m_Connecting = 0;
};

// True when `text` holds a final reply line: three digits, a blank, ..., CR LF.
bool HasFinalLine(const std::string& text) {
  size_t start = 0;
  for (;;) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return false;
    if (end - start >= 4 && text[start + 3] == ' ') return true;
    start = end + 2;
  }
}

// One client connection on the project's reactor. Its socket is made here with socket() and a
// non-blocking connect(), not with CAsyncSocket::Create: Create binds to port 0 before connecting,
// and that bind searches the ephemeral range for a port free of every other socket, TIME_WAIT ones
// included, which took 40-50% of the client's CPU once ~15,000 closed connections were waiting
// (perf). connect() picks the port itself and may reuse one whose 4-tuple differs.
class CClient : public IReadyHandler {
 public:
  CClient(CReactor& reactor, const SSettings& settings, SCounters& counters, bool holdIdle)
      : m_Reactor(reactor), m_Settings(settings), m_Counters(counters), m_HoldIdle(holdIdle) {}
  ~CClient() override { Drop(); }

  void Start() {
    m_Text.clear();
    m_Step = EStep::Connecting;
    ++m_Counters.m_Connecting;
    m_Fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_Fd.IsValid()) return Fail();
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(m_Settings.m_Port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_Fd.Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 &&
        errno != EINPROGRESS) {
      return Fail();
    }
    if (!m_Reactor.Watch(m_Fd.Get(), this, false, true)) return Fail();
  }

 private:
  enum class EStep { Connecting, Greeting, User, Pass, Quit, Idle, Done };

  void OnReady(bool readable, bool writable, bool hangup, bool error) override {
    if (m_Step == EStep::Connecting) {
      if (!writable && !error && !hangup) return;
      int err = 0;
      socklen_t length = sizeof err;
      if (::getsockopt(m_Fd.Get(), SOL_SOCKET, SO_ERROR, &err, &length) != 0 || err != 0) return Fail();
      m_Step = EStep::Greeting;
      m_Reactor.Modify(m_Fd.Get(), true, false);
      return;
    }
    if (readable || hangup || error) Read();
  }

  void Read() {
    char buffer[4096];
    const ssize_t got = ::recv(m_Fd.Get(), buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) return m_Step == EStep::Quit ? Finish() : Fail();  // the server's close after 221 ends a cycle too
    m_Text.append(buffer, static_cast<size_t>(got));
    if (!HasFinalLine(m_Text)) return;
    std::string reply;
    reply.swap(m_Text);
    if (m_Step == EStep::Greeting) {
      --m_Counters.m_Connecting;
      if (m_HoldIdle) {
        m_Step = EStep::Idle;
        ++m_Counters.m_Idle;
        return;
      }
      if (!m_Settings.m_User.empty()) return SendStep(EStep::User, "USER " + m_Settings.m_User + "\r\n");
      return SendStep(EStep::Quit, "QUIT\r\n");
    }
    // A login that is refused counts as failed: a wrong password would measure the refusal's wait.
    if (m_Step == EStep::User) {
      if (reply.rfind("331", 0) != 0) return Fail();
      return SendStep(EStep::Pass, "PASS " + m_Settings.m_Password + "\r\n");
    }
    if (m_Step == EStep::Pass) {
      if (reply.rfind("230", 0) != 0) return Fail();
      return SendStep(EStep::Quit, "QUIT\r\n");
    }
    if (m_Step == EStep::Quit) Finish();
  }

  void SendStep(EStep next, const std::string& line) {
    m_Step = next;
    if (::send(m_Fd.Get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) Fail();
  }

  void Finish() {
    ++m_Counters.m_Completed;
    Restart();
  }
  void Fail() {
    if (m_Step == EStep::Connecting || m_Step == EStep::Greeting) --m_Counters.m_Connecting;
    if (m_Step == EStep::Idle) --m_Counters.m_Idle;
    ++m_Counters.m_Failed;
    Restart();
  }
  void Drop() {
    if (m_Fd.IsValid()) m_Reactor.Unwatch(m_Fd.Get());
    m_Fd.Reset();
  }
  void Restart() {
    m_Step = EStep::Done;
    Drop();
    if (!m_HoldIdle) m_Reactor.Defer([this] { Start(); });
  }

  CReactor& m_Reactor;
  const SSettings& m_Settings;
  SCounters& m_Counters;
  bool m_HoldIdle;
  EStep m_Step = EStep::Done;
  CFd m_Fd;
  std::string m_Text;
};

double Elapsed(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RunRate(const SSettings& settings) {
  CReactor reactor;
  SCounters counters;
  std::vector<std::unique_ptr<CClient>> clients;
  for (int i = 0; i < settings.m_Clients; ++i) {
    clients.push_back(std::make_unique<CClient>(reactor, settings, counters, false));
    clients.back()->Start();
  }
  auto start = std::chrono::steady_clock::now();
  while (Elapsed(start) < settings.m_Seconds) reactor.RunOnce(50);
  double seconds = Elapsed(start);
  std::printf("rate clients=%d connections=%ld failed=%ld seconds=%.2f per_second=%.1f\n", settings.m_Clients,
              counters.m_Completed, counters.m_Failed, seconds, static_cast<double>(counters.m_Completed) / seconds);
  return 0;
}

int RunIdle(const SSettings& settings) {
  platform::RaiseOpenFileLimit();
  CReactor reactor;
  SCounters counters;
  std::vector<std::unique_ptr<CClient>> clients;
  auto start = std::chrono::steady_clock::now();
  while (counters.m_Idle < settings.m_Clients) {
    while (static_cast<int>(clients.size()) < settings.m_Clients && counters.m_Connecting < settings.m_ConnectBurst) {
      clients.push_back(std::make_unique<CClient>(reactor, settings, counters, true));
      clients.back()->Start();
    }
    reactor.RunOnce(50);
    if (counters.m_Failed > settings.m_Clients || Elapsed(start) > 600) {
      std::printf("idle failed=%ld idle=%d\n", counters.m_Failed, counters.m_Idle);
      return 1;
    }
  }
  std::printf("idle connections=%d failed=%ld\n", counters.m_Idle, counters.m_Failed);
  std::fflush(stdout);
  auto held = std::chrono::steady_clock::now();
  while (Elapsed(held) < settings.m_Seconds) reactor.RunOnce(200);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SSettings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--port") settings.m_Port = static_cast<unsigned>(std::atoi(value));
    else if (key == "--mode") settings.m_Mode = value;
    else if (key == "--clients") settings.m_Clients = std::atoi(value);
    else if (key == "--seconds") settings.m_Seconds = std::atof(value);
    else if (key == "--burst") settings.m_ConnectBurst = std::atoi(value);
    else if (key == "--user") settings.m_User = value;
    else if (key == "--password") settings.m_Password = value;
    else {
      std::fprintf(stderr,
                   "usage: zarn-connbench --port P --mode rate|idle --clients N --seconds S [--burst B]\n"
                   "                      [--user NAME --password TEXT]\n");
      return 2;
    }
  }
  return settings.m_Mode == "idle" ? RunIdle(settings) : RunRate(settings);
}
