// Transfer benchmark client: runs one workload against an FTP server over loopback and prints one
// result line per measurement (key=value pairs) for run_xfer_bench.py. One thread on the project's
// reactor, except the loopback mode, whose sender runs on a second thread.
//
//   loopback --file F [--repeat N]          a plain sendfile sender and this receiver, no FTP
//   retr     --path P [--repeat N]          RETR of one file, N times in one session
//   stor     --file F --path P              STOR of a local file (sendfile) under P
//   list     --path P [--repeat N]          LIST of one directory, N times in one session
//   small    --path PATTERN --count N       RETR of N files, PATTERN holds one %d (printf)
//   many     --path P --sessions N --seconds S   N sessions each downloading P in a loop
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FtpClient.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SSettings {
  SLogin m_Login;
  std::string m_Mode;
  std::string m_Path;
  std::string m_File;
  int m_Repeat = 1;
  int m_Count = 1000;
  int m_Sessions = 500;
  int m_ConnectBurst = 50;
  double m_Seconds = 10;
  int64_t m_Expect = -1;  // bytes each RETR must bring; -1: not checked
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void Die(const std::string& what) {
  std::printf("error %s\n", what.c_str());
  std::fflush(stdout);
  std::exit(1);
}

// Runs the reactor until `done` is true or the deadline passes.
template <typename Predicate>
void RunUntil(CReactor& reactor, Predicate done, double timeoutSeconds) {
  const auto start = Clock::now();
  while (!done()) {
    if (Since(start) > timeoutSeconds) Die("timeout");
    reactor.RunOnce(100);
  }
}

void Login(CReactor& reactor, CFtpSession& session) {
  bool finished = false;
  session.Start([&](bool isOk, const std::string& error) {
    if (!isOk) Die("login: " + error);
    finished = true;
  });
  RunUntil(reactor, [&] { return finished; }, 30);
}

// One transfer on a logged-in session, run to its end; exits on failure.
SXferResult TransferOnce(CReactor& reactor, CFtpSession& session, EXferOp op, const std::string& path, int fd = -1,
                         int64_t size = 0) {
  bool finished = false;
  SXferResult out;
  session.Transfer(op, path, [&](const SXferResult& r) {
    out = r;
    finished = true;
  }, fd, size);
  RunUntil(reactor, [&] { return finished; }, 600);
  if (!out.m_IsOk) Die(out.m_Error);
  return out;
}

std::string Formatted(const std::string& pattern, int n) {
  char text[1024];
  std::snprintf(text, sizeof text, pattern.c_str(), n);
  return text;
}

void PrintRate(const char* mode, int64_t bytes, double seconds) {
  std::printf("%s bytes=%lld seconds=%.6f mbps=%.1f\n", mode, static_cast<long long>(bytes), seconds,
              static_cast<double>(bytes) / seconds / 1e6);
  std::fflush(stdout);
}

// ---- loopback: the limit of the machine for one stream from a file ----

class CPlainSender : public CAsyncSocket {
 public:
  CPlainSender(CReactor& reactor, int fileFd, int64_t size) : CAsyncSocket(reactor), m_FileFd(fileFd), m_Size(size) {}
  void Begin() {
    m_Offset = 0;
    Push();
  }

 protected:
  void OnSend(int) override { Push(); }

 private:
  void Push() {
    while (m_Offset < m_Size) {
      if (SendFile(m_FileFd, &m_Offset, m_Size - m_Offset) == SOCKET_ERROR) {
        if (GetLastError() != 10035) Close();
        return;
      }
    }
    Close();
  }
  int m_FileFd;
  int64_t m_Size;
  int64_t m_Offset = 0;
};

class CPlainListener : public CAsyncSocket {
 public:
  CPlainListener(CReactor& reactor, int fileFd, int64_t size) : CAsyncSocket(reactor), m_Sender(reactor, fileFd, size) {}

 protected:
  void OnAccept(int) override {
    m_Sender.Close();
    if (!Accept(m_Sender)) return;
    m_Sender.AsyncSelect(FD_WRITE | FD_CLOSE);  // the listener's mask is inherited
    m_Sender.Begin();
  }

 private:
  CPlainSender m_Sender;
};

int RunLoopback(const SSettings& s, int fd, int64_t size) {
  CReactor senderReactor;
  CPlainListener listener(senderReactor, fd, size);
  if (!listener.Create(0, "127.0.0.1", FD_ACCEPT) || !listener.Listen(8)) Die("listen");
  std::string address;
  unsigned port = 0;
  listener.GetSockName(address, port);
  std::thread sender([&] { senderReactor.Run(); });

  // Received with the same data connection code as the FTP transfers; its idle session ignores
  // the connection's reports, so the loop watches the socket itself.
  CReactor reactor;
  SLogin unused;
  CFtpSession owner(reactor, unused);
  for (int i = 0; i < s.m_Repeat; ++i) {
    CDataConn data(reactor, owner);
    const int64_t before = t_DataBytesReceived;
    const auto start = Clock::now();
    if (!data.Open("127.0.0.1", port)) Die("connect");
    RunUntil(reactor, [&] { return !data.IsOpen(); }, 600);
    PrintRate("loopback", t_DataBytesReceived - before, Since(start));
  }
  senderReactor.Stop();
  sender.join();
  return 0;
}

// ---- the FTP workloads ----

int RunRetr(const SSettings& s) {
  CReactor reactor;
  CFtpSession session(reactor, s.m_Login);
  Login(reactor, session);
  for (int i = 0; i < s.m_Repeat; ++i) {
    const auto start = Clock::now();
    SXferResult r = TransferOnce(reactor, session, EXferOp::Retr, s.m_Path);
    const double seconds = Since(start);
    if (s.m_Expect >= 0 && r.m_Bytes != s.m_Expect) Die("short download: " + std::to_string(r.m_Bytes));
    PrintRate("retr", r.m_Bytes, seconds);
  }
  return 0;
}

int RunStor(const SSettings& s, int fd, int64_t size) {
  CReactor reactor;
  CFtpSession session(reactor, s.m_Login);
  Login(reactor, session);
  for (int i = 0; i < s.m_Repeat; ++i) {
    const auto start = Clock::now();
    SXferResult r = TransferOnce(reactor, session, EXferOp::Stor, Formatted(s.m_Path, i), fd, size);
    PrintRate("stor", r.m_Bytes, Since(start));
  }
  return 0;
}

int RunList(const SSettings& s) {
  CReactor reactor;
  CFtpSession session(reactor, s.m_Login);
  Login(reactor, session);
  for (int i = 0; i < s.m_Repeat; ++i) {
    const auto start = Clock::now();
    SXferResult r = TransferOnce(reactor, session, EXferOp::List, s.m_Path);
    const double seconds = Since(start);
    std::printf("list bytes=%lld lines_est=%lld ms=%.3f\n", static_cast<long long>(r.m_Bytes),
                static_cast<long long>(r.m_Bytes / 60), seconds * 1000);
    std::fflush(stdout);
  }
  return 0;
}

int RunSmall(const SSettings& s) {
  CReactor reactor;
  CFtpSession session(reactor, s.m_Login);
  Login(reactor, session);
  for (int rep = 0; rep < s.m_Repeat; ++rep) {
    int64_t bytes = 0;
    const auto start = Clock::now();
    for (int i = 0; i < s.m_Count; ++i) {
      SXferResult r = TransferOnce(reactor, session, EXferOp::Retr, Formatted(s.m_Path, i));
      if (s.m_Expect >= 0 && r.m_Bytes != s.m_Expect) Die("short download: " + std::to_string(r.m_Bytes));
      bytes += r.m_Bytes;
    }
    const double seconds = Since(start);
    std::printf("small count=%d bytes=%lld seconds=%.6f per_second=%.1f\n", s.m_Count, static_cast<long long>(bytes),
                seconds, s.m_Count / seconds);
    std::fflush(stdout);
  }
  return 0;
}

// Many sessions downloading one file in a loop. A session whose transfer fails is counted and
// logged in again, so the number of sessions stays the same.
class CManyRun {
 public:
  CManyRun(CReactor& reactor, const SSettings& s) : m_Reactor(reactor), m_Settings(s) {}

  int Run() {
    const auto start = Clock::now();
    while (m_Ready < m_Settings.m_Sessions) {
      while (static_cast<int>(m_Sessions.size()) < m_Settings.m_Sessions && m_Connecting < m_Settings.m_ConnectBurst) {
        m_Sessions.push_back(std::make_unique<CFtpSession>(m_Reactor, m_Settings.m_Login));
        BeginLogin(*m_Sessions.back());
      }
      m_Reactor.RunOnce(50);
      if (Since(start) > 300 || m_LoginFailed > m_Settings.m_Sessions) {
        Die("sessions did not all log in: " + std::to_string(m_Ready) + " ready, " + std::to_string(m_LoginFailed) +
            " refused, first: " + m_FirstError);
      }
    }
    // Every session is logged in: all start their loops now, and the window opens.
    std::printf("running sessions=%d login_failed=%ld\n", m_Ready, m_LoginFailed);
    std::fflush(stdout);
    m_IsRunning = true;
    for (auto& session : m_Sessions) Next(*session);
    const int64_t bytesBefore = t_DataBytesReceived;
    const auto windowStart = Clock::now();
    while (Since(windowStart) < m_Settings.m_Seconds) m_Reactor.RunOnce(50);
    const double seconds = Since(windowStart);
    const int64_t bytes = t_DataBytesReceived - bytesBefore;
    std::printf("many sessions=%d transfers=%ld failed=%ld login_failed=%ld bytes=%lld seconds=%.3f mbps=%.1f\n",
                m_Settings.m_Sessions, m_Completed, m_Failed, m_LoginFailed, static_cast<long long>(bytes), seconds,
                static_cast<double>(bytes) / seconds / 1e6);
    if (!m_FirstError.empty()) std::printf("first_error %s\n", m_FirstError.c_str());
    std::fflush(stdout);
    return 0;
  }

 private:
  void BeginLogin(CFtpSession& session) {
    ++m_Connecting;
    session.Start([this, &session](bool isOk, const std::string& error) {
      --m_Connecting;
      if (!isOk) {
        ++m_LoginFailed;
        Note(error);
        // Started again after this round: the session's own callback is still on the stack.
        m_Reactor.Defer([this, &session] { BeginLogin(session); });
        return;
      }
      if (!m_IsRunning) {
        ++m_Ready;
        return;
      }
      Next(session);
    });
  }

  void Next(CFtpSession& session) {
    session.Transfer(EXferOp::Retr, m_Settings.m_Path, [this, &session](const SXferResult& r) {
      if (r.m_IsOk && (m_Settings.m_Expect < 0 || r.m_Bytes == m_Settings.m_Expect)) {
        ++m_Completed;
        return Next(session);
      }
      ++m_Failed;
      Note(r.m_IsOk ? "short download: " + std::to_string(r.m_Bytes) : r.m_Error);
      if (r.m_IsOk) return Next(session);
      m_Reactor.Defer([this, &session] { BeginLogin(session); });
    });
  }

  void Note(const std::string& error) {
    if (m_FirstError.empty()) m_FirstError = error;
  }

  CReactor& m_Reactor;
  const SSettings& m_Settings;
  std::vector<std::unique_ptr<CFtpSession>> m_Sessions;
  int m_Connecting = 0;
  int m_Ready = 0;
  bool m_IsRunning = false;
  long m_Completed = 0;
  long m_Failed = 0;
  long m_LoginFailed = 0;
  std::string m_FirstError;
};

int RunMany(const SSettings& s) {
  platform::RaiseOpenFileLimit();
  CReactor reactor;
  CManyRun run(reactor, s);
  return run.Run();
}

int OpenSource(const SSettings& s, int64_t& size) {
  const int fd = ::open(s.m_File.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) Die("cannot open " + s.m_File);
  size = st.st_size;
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  SSettings s;
  ::signal(SIGPIPE, SIG_IGN);  // sendfile to a closed data connection is an error value
  if (argc >= 2) s.m_Mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--port") s.m_Login.m_Port = static_cast<unsigned>(std::atoi(value));
    else if (key == "--user") s.m_Login.m_User = value;
    else if (key == "--pass") s.m_Login.m_Password = value;
    else if (key == "--path") s.m_Path = value;
    else if (key == "--file") s.m_File = value;
    else if (key == "--repeat") s.m_Repeat = std::atoi(value);
    else if (key == "--count") s.m_Count = std::atoi(value);
    else if (key == "--sessions") s.m_Sessions = std::atoi(value);
    else if (key == "--burst") s.m_ConnectBurst = std::atoi(value);
    else if (key == "--seconds") s.m_Seconds = std::atof(value);
    else if (key == "--expect") s.m_Expect = std::atoll(value);
    else Die("unknown option " + key);
  }
  int64_t size = 0;
  const int source = s.m_Mode == "loopback" || s.m_Mode == "stor" ? OpenSource(s, size) : -1;
  if (s.m_Mode == "loopback") return RunLoopback(s, source, size);
  if (s.m_Mode == "retr") return RunRetr(s);
  if (s.m_Mode == "stor") return RunStor(s, source, size);
  if (s.m_Mode == "list") return RunList(s);
  if (s.m_Mode == "small") return RunSmall(s);
  if (s.m_Mode == "many") return RunMany(s);
  std::fprintf(stderr, "usage: zarn-xferbench loopback|retr|stor|list|small|many [--port P] [--user U] [--pass W] "
                       "[--path P] [--file F] [--repeat N] [--count N] [--sessions N] [--seconds S] [--expect B]\n");
  return 2;
}
