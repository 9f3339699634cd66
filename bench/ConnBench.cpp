// Connection benchmark client: opens control connections to an FTP server over loopback, either in
// a loop (connect, greeting, QUIT, reply, close) to measure connections per second, or once and
// then held idle, so that the server's memory per idle session can be read from outside.
// Built on the project's own reactor and sockets; one thread.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/AsyncSocket.h"
#include "platform/Reactor.h"

namespace {

struct SSettings {
  unsigned m_Port = 21;
  std::string m_Mode = "rate";  // rate | idle
  int m_Clients = 1;            // parallel connections (rate) or connections to hold (idle)
  double m_Seconds = 5;         // rate: measuring time; idle: how long to hold once all are idle
  int m_ConnectBurst = 100;     // idle: connections being set up at once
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

class CClient : public CAsyncSocket {
 public:
  CClient(CReactor& reactor, const SSettings& settings, SCounters& counters, bool holdIdle)
      : CAsyncSocket(reactor), m_Settings(settings), m_Counters(counters), m_HoldIdle(holdIdle) {}

  void Start() {
    m_Text.clear();
    m_Step = EStep::Greeting;
    ++m_Counters.m_Connecting;
    if (!Create(0, "", FD_ALL_EVENTS)) return Fail();
    if (!Connect("127.0.0.1", m_Settings.m_Port) && GetLastError() != 10035) Fail();
  }

 protected:
  void OnConnect(int errorCode) override {
    if (errorCode != 0) Fail();
  }
  void OnReceive(int) override {
    char buffer[4096];
    int got = Receive(buffer, sizeof buffer);
    if (got <= 0) return;
    m_Text.append(buffer, static_cast<size_t>(got));
    if (!HasFinalLine(m_Text)) return;
    m_Text.clear();
    if (m_Step == EStep::Greeting) {
      --m_Counters.m_Connecting;
      if (m_HoldIdle) {
        m_Step = EStep::Idle;
        ++m_Counters.m_Idle;
        return;
      }
      m_Step = EStep::Quit;
      Send("QUIT\r\n", 6);
      return;
    }
    if (m_Step == EStep::Quit) Finish();
  }
  void OnClose(int) override {
    if (m_Step == EStep::Quit) return Finish();
    if (m_Step == EStep::Idle) --m_Counters.m_Idle;
    Fail();
  }

 private:
  enum class EStep { Greeting, Quit, Idle, Done };

  void Finish() {
    ++m_Counters.m_Completed;
    Restart();
  }
  void Fail() {
    if (m_Step == EStep::Greeting) --m_Counters.m_Connecting;
    ++m_Counters.m_Failed;
    Restart();
  }
  void Restart() {
    m_Step = EStep::Done;
    Close();
    if (!m_HoldIdle) Reactor().Defer([this] { Start(); });
  }

  const SSettings& m_Settings;
  SCounters& m_Counters;
  bool m_HoldIdle;
  EStep m_Step = EStep::Done;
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
              counters.m_Completed, counters.m_Failed, seconds, counters.m_Completed / seconds);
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
    else {
      std::fprintf(stderr, "usage: zarn-connbench --port P --mode rate|idle --clients N --seconds S [--burst B]\n");
      return 2;
    }
  }
  return settings.m_Mode == "idle" ? RunIdle(settings) : RunRate(settings);
}
